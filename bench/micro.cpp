// Micro-benchmarks of the file work: the report's bytes, the written
// report, and the safe save of the 441-byte file, each written file next to
// its floor, a bare write + fsync + rename of the same bytes (and the same
// with the folder flushed as well).
// Usage: bench_micro [benchmark flags] [FOLDER]; the files go to a fresh
// folder inside FOLDER (default: the current one), removed at the end.
#include "kvalifikace.h"
#include "prehled.h"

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

fs::path slozka;

const std::u16string jmena[] = {
    u"Bělohrad Ota", u"Cejnarová Lída", u"Čermák Vít",     u"Fikar Igor",       u"Grulich Milan",
    u"Mádlová Iva",  u"Nedbal Petr",    u"Řezníček Tomáš", u"Tichánek Oldřich", u"Vašíček Libor",
};
const std::string identifikatory[] = {
    "Soustruh", "Horizontka", "Vrtacka",  "Hoblovka",    "Bruska",
    "Laser1",   "Laser2",     "Trumatic", "Velke_nuzky", "Male_nuzky",
};

// Every third cell ticked, so the report has both kinds of cells.
kelvor::Kompetence vzorek()
{
    kelvor::Kompetence canWork{};
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            canWork[r][c] = (r + c) % 3 == 0 ? kelvor::cbChecked : kelvor::cbUnchecked;
    return canWork;
}

std::string prehled()
{
    return kelvor::sestavPrehled(vzorek(), kelvor::UsedRegion(10, 10), jmena, identifikatory);
}

void BM_SestavPrehled(benchmark::State &state)
{
    const kelvor::Kompetence canWork = vzorek();
    const kelvor::UsedRegion region(10, 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(kelvor::sestavPrehled(canWork, region, jmena, identifikatory));
}
BENCHMARK(BM_SestavPrehled);

void BM_ZapisPrehledu(benchmark::State &state)
{
    const std::string bytes = prehled();
    const fs::path cesta = slozka / "prehled.txt";
    for (auto _ : state)
        kelvor::zapisPrehled(cesta, bytes);
}
BENCHMARK(BM_ZapisPrehledu)->UseRealTime();

// The save as the window does it: the file loaded once, then saved over.
void BM_Ulozeni(benchmark::State &state)
{
    const kelvor::Kompetence canWork = vzorek();
    std::ofstream(slozka / "kvalifikace.hid", std::ios::binary)
        .write(reinterpret_cast<const char *>(&canWork), sizeof canWork);
    const fs::path original = fs::current_path();
    fs::current_path(slozka);
    kelvor::SouborKvalifikace file;
    kelvor::Kompetence nactena{};
    const bool nacteno = file.load(nactena);
    fs::current_path(original);
    if (!nacteno) {
        state.SkipWithError("the file to save over cannot be loaded");
        return;
    }
    for (auto _ : state)
        file.save(canWork);
}
BENCHMARK(BM_Ulozeni)->UseRealTime();

// The least a replace can do: write the bytes to a new file, flush them and
// rename it over the old one; with slozkuTaky the folder is flushed too, so
// the rename itself survives a power cut.
void holyZapis(benchmark::State &state, const std::string &bytes, const char *name, bool slozkuTaky)
{
    const std::string cil = (slozka / name).string();
    const std::string docasny = cil + ".tmp";
    for (auto _ : state) {
        const int fd = ::open(docasny.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())
                  && ::fsync(fd) == 0 && ::close(fd) == 0 && ::rename(docasny.c_str(), cil.c_str()) == 0;
        if (ok && slozkuTaky) {
            const int dir = ::open(slozka.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ok = dir >= 0 && ::fsync(dir) == 0 && ::close(dir) == 0;
        }
        if (!ok) {
            state.SkipWithError(std::strerror(errno));
            return;
        }
    }
}

void BM_HolyZapis441(benchmark::State &state)
{
    holyZapis(state, std::string(sizeof(kelvor::Kompetence), '\1'), "holy.hid", false);
}
BENCHMARK(BM_HolyZapis441)->UseRealTime();

void BM_HolyZapis441SeSlozkou(benchmark::State &state)
{
    holyZapis(state, std::string(sizeof(kelvor::Kompetence), '\1'), "holy.hid", true);
}
BENCHMARK(BM_HolyZapis441SeSlozkou)->UseRealTime();

void BM_HolyZapisPrehleduSeSlozkou(benchmark::State &state)
{
    holyZapis(state, prehled(), "holy.txt", true);
}
BENCHMARK(BM_HolyZapisPrehleduSeSlozkou)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    std::string vzor = (fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::current_path()) / "kelvor-bench-XXXXXX").string();
    if (!::mkdtemp(vzor.data())) {
        std::perror("bench_micro");
        return 2;
    }
    slozka = vzor;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(slozka);
    return 0;
}
