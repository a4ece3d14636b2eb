// Micro-benchmarks of the file work: the report's bytes, the written
// report, and the safe save of the 441-byte file, each written file next to
// its floor, a bare write + fsync + rename of the same bytes (and the same
// with the folder flushed as well); the refresh of what others saved, and a
// worker's selection with it next to the row shown without it.
// Usage: bench_micro [benchmark flags] [FOLDER]; the files go to a fresh
// folder inside FOLDER (default: the current one), removed at the end.
#include "kvalifikace.h"
#include "prehled.h"
#include "view.h"
#include "workflow.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path folder;

const std::u16string workerNames[] = {
    u"Bělohrad Ota", u"Cejnarová Lída", u"Čermák Vít",     u"Fikar Igor",       u"Grulich Milan",
    u"Mádlová Iva",  u"Nedbal Petr",    u"Řezníček Tomáš", u"Tichánek Oldřich", u"Vašíček Libor",
};
const std::string machineIds[] = {
    "Soustruh", "Horizontka", "Vrtacka",  "Hoblovka",    "Bruska",
    "Laser1",   "Laser2",     "Trumatic", "Velke_nuzky", "Male_nuzky",
};

// Every third cell ticked, so the report has both kinds of cells.
kelvor::Kompetence sample()
{
    kelvor::Kompetence canWork{};
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            canWork[r][c] = (r + c) % 3 == 0 ? kelvor::cbChecked : kelvor::cbUnchecked;
    return canWork;
}

std::string prehled()
{
    return kelvor::sestavPrehled(sample(), kelvor::UsedRegion(10, 10), workerNames, machineIds);
}

// A file loaded in the bench's folder, as the window loads it at the start.
bool loadIn(kelvor::SouborKvalifikace &file)
{
    const kelvor::Kompetence canWork = sample();
    std::ofstream(folder / "kvalifikace.hid", std::ios::binary)
        .write(reinterpret_cast<const char *>(&canWork), sizeof canWork);
    const fs::path original = fs::current_path();
    fs::current_path(folder);
    kelvor::Kompetence loaded{};
    const bool loadedOk = file.load(loaded);
    fs::current_path(original);
    return loadedOk;
}

void BM_SestavPrehled(benchmark::State &state)
{
    const kelvor::Kompetence canWork = sample();
    const kelvor::UsedRegion region(10, 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(kelvor::sestavPrehled(canWork, region, workerNames, machineIds));
}
BENCHMARK(BM_SestavPrehled);

void BM_ZapisPrehled(benchmark::State &state)
{
    const std::string bytes = prehled();
    const fs::path path = folder / "prehled.txt";
    for (auto _ : state)
        kelvor::zapisPrehled(path, bytes);
}
BENCHMARK(BM_ZapisPrehled)->UseRealTime();

// The save as the window does it: the file loaded once, then saved over.
void BM_Save(benchmark::State &state)
{
    kelvor::SouborKvalifikace file;
    if (!loadIn(file)) {
        state.SkipWithError("the file to save over cannot be loaded");
        return;
    }
    const kelvor::Kompetence canWork = sample();
    for (auto _ : state)
        file.save(canWork);
}
BENCHMARK(BM_Save)->UseRealTime();

// What a selection adds: the lock shared with other readers, the open and
// the read of 441 bytes, the fold.
void BM_Obnovit(benchmark::State &state)
{
    kelvor::SouborKvalifikace file;
    if (!loadIn(file)) {
        state.SkipWithError("the file cannot be loaded");
        return;
    }
    kelvor::Kompetence canWork = sample();
    for (auto _ : state)
        canWork = file.obnovit(canWork);
}
BENCHMARK(BM_Obnovit)->UseRealTime();

// The controls as the workflow sees them, at no cost of their own.
class NoControls : public kelvor::MainView {
public:
    int selectedWorker() const override { return selected; }
    std::vector<std::u16string> workerNames() const override
    {
        return {std::begin(::workerNames), std::end(::workerNames)};
    }
    std::vector<std::string> machineIds() const override { return {std::begin(::machineIds), std::end(::machineIds)}; }
    std::vector<kelvor::TCheckBoxState> machineStates() const override { return boxes; }
    void setMachineStates(std::span<const kelvor::TCheckBoxState> states) override
    {
        boxes.assign(states.begin(), states.end());
    }
    void setControlEnabled(kelvor::Control, bool) override {}
    bool controlHasFocus(kelvor::Control) const override { return false; }
    void focusControl(kelvor::Control) override {}
    std::filesystem::path askReportPath() override { return {}; }
    void showMessage(const kelvor::Zprava &) override {}
    void showBusy(bool) override {}
    void closeWindow() override {}

    int selected = -1;
    std::vector<kelvor::TCheckBoxState> boxes;
};

// A click on another worker, as the window forwards it: the refresh, the
// row shown, the group and its buttons enabled.
void BM_SelectWorker(benchmark::State &state)
{
    NoControls view;
    kelvor::Workflow workflow(view, "Kelvor");
    const fs::path original = fs::current_path();
    fs::current_path(folder);
    workflow.FormActivate();
    fs::current_path(original);
    for (auto _ : state) {
        view.selected = view.selected == 3 ? 4 : 3;
        workflow.rgPracovniciClick();
    }
}
BENCHMARK(BM_SelectWorker)->UseRealTime();

// What a selection did before it refreshed: the row shown.
void BM_ShowRow(benchmark::State &state)
{
    NoControls view;
    const kelvor::Kompetence canWork = sample();
    const kelvor::UsedRegion region(10, 10);
    for (auto _ : state) {
        view.selected = view.selected == 3 ? 4 : 3;
        view.setMachineStates(kelvor::showRow(canWork, region, view.selected));
    }
}
BENCHMARK(BM_ShowRow);

// The least a replace can do: write the bytes to a new file, flush them and
// rename it over the old one; with withFolder the folder is flushed too, so
// the rename itself survives a power cut.
void bareWrite(benchmark::State &state, const std::string &bytes, const char *name, bool withFolder)
{
    const std::string target = (folder / name).string();
    const std::string temp = target + ".tmp";
    for (auto _ : state) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())
                  && ::fsync(fd) == 0 && ::close(fd) == 0 && ::rename(temp.c_str(), target.c_str()) == 0;
        if (ok && withFolder) {
            const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ok = dir >= 0 && ::fsync(dir) == 0 && ::close(dir) == 0;
        }
        if (!ok) {
            state.SkipWithError(std::strerror(errno));
            return;
        }
    }
}

void BM_BareWrite441(benchmark::State &state)
{
    bareWrite(state, std::string(sizeof(kelvor::Kompetence), '\1'), "holy.hid", false);
}
BENCHMARK(BM_BareWrite441)->UseRealTime();

void BM_BareWrite441WithFolder(benchmark::State &state)
{
    bareWrite(state, std::string(sizeof(kelvor::Kompetence), '\1'), "holy.hid", true);
}
BENCHMARK(BM_BareWrite441WithFolder)->UseRealTime();

void BM_BareWriteReportWithFolder(benchmark::State &state)
{
    bareWrite(state, prehled(), "holy.txt", true);
}
BENCHMARK(BM_BareWriteReportWithFolder)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const fs::path parent = fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::current_path());
    std::string pattern = (parent / "kelvor-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("bench_micro");
        return 2;
    }
    folder = pattern;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(folder);
    return 0;
}
