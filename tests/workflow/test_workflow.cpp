#include "fake_view.h"
#include "ioerror.h"
#include "kvalifikace.h"
#include "prehled.h"
#include "workflow.h"

#include "../support/bytes.h"
#include "../support/named_rows.h"
#include "../support/sample_matrix.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <sstream>

#ifndef _WIN32
#include "../support/child.h"
#include "../support/nobody.h"
#endif

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
namespace fs = std::filesystem;

const fs::path fileName{SouborKvalifikace::jmeno};

// The window's controls and the workflow behind them.
struct Window {
    explicit Window(int workers = 10, int machines = 10) : view(workers, machines) {}

    // "sN" select worker N, "bN" click machine box N, "p" Potvrdit,
    // "v" Vrátit, "u" Uložit, "r" Přehled, "k" Konec, "a" the window
    // activated again. A disabled control ignores its click, as on screen.
    void act(const std::string &actions)
    {
        std::istringstream steps(actions);
        for (std::string step; steps >> step;) {
            const int n = step.size() > 1 ? std::stoi(step.substr(1)) : 0;
            switch (step[0]) {
            case 's': select(n); break;
            case 'b': view.clickBox(n); break;
            case 'p': press(Control::btnPotvrdit, &Workflow::btnPotvrditClick); break;
            case 'v': press(Control::btnVratit, &Workflow::btnVratitClick); break;
            case 'u': press(Control::btnUlozit, &Workflow::btnUlozitClick); break;
            case 'r': workflow.btnPrehledClick(); break;
            case 'k': workflow.btnKonecClick(); break;
            case 'a': workflow.FormReactivate(); break;
            default: FAIL() << "unknown step " << step;
            }
        }
    }

    // A click on an entry, as the windows report it: the selected one too.
    void select(int worker)
    {
        view.selected = worker;
        workflow.rgPracovniciClick();
    }

    void press(Control button, void (Workflow::*handler)())
    {
        if (view.isEnabled(button))
            (workflow.*handler)();
    }

    std::vector<std::string> messageTexts() const
    {
        std::vector<std::string> texts;
        for (const Zprava &message : view.messages)
            texts.push_back(message.text);
        return texts;
    }

    FakeView view;
    Workflow workflow{view, "Kelvor"};
};

// One window in a folder of its own.
struct Scene : Window {
    explicit Scene(const std::optional<Bytes> &file, int workers = 10, int machines = 10)
        : Window(workers, machines)
    {
        if (file)
            writeBytes(fileName, *file);
    }

    TempCwd cwd;
};

struct StateRow {
    std::string name;
    std::string actions;
    std::string enabled; // group, Potvrdit, Vrátit, Uložit
    std::string boxes;
    std::string fileAfter;
};

class StateTable : public ::testing::TestWithParam<StateRow> {};

TEST_P(StateTable, EnabledStatesBoxesAndFile)
{
    const StateRow &row = GetParam();
    Scene scene(sampleMatrixFile());
    scene.workflow.FormActivate();
    scene.act(row.actions);
    EXPECT_EQ(scene.view.enabledFlags(), row.enabled);
    EXPECT_EQ(scene.view.boxStates(), row.boxes);
    EXPECT_EQ(readBytes(fileName), withChanges(row.fileAfter));
    EXPECT_TRUE(scene.view.messages.empty());
    EXPECT_EQ(scene.view.closed, row.actions.ends_with('k'));
}

INSTANTIATE_TEST_SUITE_P(
    Workflow, StateTable,
    ::testing::Values(
        StateRow{"RightAfterStartOnlyOverviewAndEnd", "", "0000", "0000000000", ""},
        StateRow{"BoxesLockedAtStart", "b2 p v u", "0000", "0000000000", ""},
        StateRow{"SelectingShowsTheRow", "s3", "1110", "1010121010", ""},
        StateRow{"ClickingTheSelectedWorkerDoesNothing", "s3 b0 p s3", "0001", "0010121010", ""},
        StateRow{"AnotherWorkerDropsUnconfirmedChanges", "s3 b0 b1 s4 s3", "1110", "1010121010", ""},
        StateRow{"RevertRestoresThreeChanges", "s3 b0 b1 b2 v", "1110", "1010121010", ""},
        StateRow{"ConfirmThenSaveDisablesSave", "s3 b2 p u", "0000", "1000121010", "3,2=0"},
        StateRow{"ALaterConfirmEnablesSaveAgain", "s3 b2 p u s4 b0 p", "0001", "1101010101", "3,2=0"},
        StateRow{"GreyedBoxBecomesCheckedThenToggles", "s3 b5 p s4 s3 b5", "1111", "1010101010", ""},
        StateRow{"UntouchedGreyedBoxIsStoredBackAsTwo", "s3 p u", "0000", "1010121010", ""},
        StateRow{"ConfirmedButUnsavedChangesDoNotReachTheFile", "s3 b2 p", "0001", "1000121010", ""},
        StateRow{"EndWithUnsavedChangesKeepsTheOldFile", "s3 b2 p k", "0001", "1000121010", ""}),
    RowName{});

// Every window hands its boxes their states through this: more states than
// boxes fill the boxes and no further, fewer leave the rest as they are.
TEST(Workflow, EachBoxTakesItsStateAndNoMore)
{
    const auto set = [](TCheckBoxState &box, TCheckBoxState state) { box = state; };
    std::array<TCheckBoxState, 4> memory{};
    std::span<TCheckBoxState, 3> boxes(memory.data(), 3);
    setEachBox(boxes, std::vector{cbChecked, cbGrayed, cbChecked, cbChecked}, set);
    EXPECT_EQ(memory, (std::array{cbChecked, cbGrayed, cbChecked, cbUnchecked}));
    setEachBox(boxes, std::vector{cbUnchecked}, set);
    EXPECT_EQ(memory, (std::array{cbUnchecked, cbGrayed, cbChecked, cbUnchecked}));
}

// The order in which each handler changes the enabled states is part of
// what the user sees (a focused control that gets disabled moves focus).
TEST(Workflow, HandlersChangeEnabledStatesInTheirOrder)
{
    Scene scene(sampleMatrixFile());
    scene.workflow.FormActivate();
    scene.act("s3");
    EXPECT_EQ(scene.view.log, (std::vector<std::string>{"boxes", "+gbStroje", "+btnPotvrdit", "+btnVratit"}));
    scene.view.log.clear();
    scene.act("p");
    EXPECT_EQ(scene.view.log,
              (std::vector<std::string>{"-btnPotvrdit", "-btnVratit", "+btnUlozit", "-gbStroje"}));
    scene.view.log.clear();
    scene.act("v r");
    EXPECT_TRUE(scene.view.log.empty()) << "Vrátit is disabled; Přehled cancelled changes nothing";
    scene.act("u");
    EXPECT_EQ(scene.view.log, (std::vector<std::string>{"-btnUlozit"}));
}

TEST(Workflow, MissingFileShowsTheMessageOnceAndOnlyASaveCreatesIt)
{
    Scene scene(std::nullopt);
    scene.workflow.FormActivate();
    ASSERT_EQ(scene.messageTexts(), std::vector<std::string>{"Soubor s kompetencemi neexistuje"});
    EXPECT_EQ(scene.view.messages[0].ikona, Zprava::Ikona::Zadna);
    EXPECT_EQ(scene.view.messages[0].titulek, "Kelvor");
    scene.act("s3");
    EXPECT_EQ(scene.view.boxStates(), "0000000000");
    scene.act("b2 p");
    EXPECT_FALSE(fs::exists(fileName)) << "only a save creates the file";
    scene.act("u");
    Bytes expected(441, 0);
    expected[21 * 3 + 2] = 1;
    EXPECT_EQ(readBytes(fileName), expected);
    EXPECT_EQ(scene.view.messages.size(), 1u);
}

// Closing the start box activates the window again before the load is
// over; another Kelvor made the file meanwhile. That refresh must find the
// matrix this run goes on with, or the save would take the file's cells
// for this run's changes.
TEST(Workflow, StartBoxClosingFoldsTheNewFileIntoTheClearedMatrix)
{
    Scene scene(std::nullopt);
    scene.view.whileMessageShown = [&scene] {
        writeBytes(fileName, sampleMatrixFile());
        scene.workflow.FormReactivate();
    };
    scene.workflow.FormActivate();
    ASSERT_EQ(scene.messageTexts(), std::vector<std::string>{"Soubor s kompetencemi neexistuje"});
    scene.act("s0");
    EXPECT_EQ(scene.view.boxStates(), "0101010101");
    scene.act("b0 p u");
    EXPECT_EQ(readBytes(fileName), withChanges("0,0=1"));
}

TEST(Workflow, ShortFileReportsReadBeyondEndAndKeepsWhatItRead)
{
    Scene scene(Bytes(100, 1));
    scene.workflow.FormActivate();
    ASSERT_EQ(scene.messageTexts(), std::vector<std::string>{"Read beyond end of file."});
    EXPECT_EQ(scene.view.messages[0].ikona, Zprava::Ikona::Chyba);
    // Row 4 starts at byte 84: the first 16 cells came from the file.
    scene.act("s4");
    EXPECT_EQ(scene.view.boxStates(), "1111111111");
    scene.act("s5");
    EXPECT_EQ(scene.view.boxStates(), "0000000000");
}

// A folder where the file should be cannot be opened at the start and
// cannot be replaced by a save, for root as for anyone, on every system.
TEST(Workflow, FailedSaveShowsTheErrorAndLeavesSaveEnabled)
{
    Scene scene(std::nullopt);
    fs::create_directory(fileName);
    scene.workflow.FormActivate();
    scene.act("s3 b2 p u");
    EXPECT_EQ(scene.messageTexts(),
              (std::vector<std::string>{"Soubor s kompetencemi neexistuje", ioErrorMessage(ioAccessDenied)}));
    EXPECT_EQ(scene.view.messages.back().ikona, Zprava::Ikona::Chyba);
    EXPECT_EQ(scene.view.enabledFlags(), "0001");
    EXPECT_TRUE(fs::is_directory(fileName));
}

// A fault of the program's own, here a selection past the end of the list,
// shows the program's Czech text rather than the library's English; the
// detail goes to standard error for whoever looks into it.
TEST(Workflow, UnexpectedFaultShowsTheProgramsOwnText)
{
    Scene scene(sampleMatrixFile(), 7, 4);
    scene.workflow.FormActivate();
    ::testing::internal::CaptureStderr();
    scene.act("s7");
    const std::string detail = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(scene.messageTexts(), std::vector<std::string>{std::string(textNeocekavanaChyba)});
    EXPECT_EQ(scene.view.messages[0].ikona, Zprava::Ikona::Chyba);
    EXPECT_NE(detail.find("worker row 7"), std::string::npos) << detail;
}

// Fewer workers than machines' worth and fewer machines than workers: the
// region comes from each list's own length, never from the other's.
TEST(Workflow, SevenWorkersAndFourMachinesUseTheirOwnCounts)
{
    Scene scene(sampleMatrixFile(), 7, 4);
    scene.workflow.FormActivate();
    scene.act("s6");
    EXPECT_EQ(scene.view.boxStates(), "0101");
    scene.act("b0 p u");
    EXPECT_EQ(readBytes(fileName), withChanges("6,0=1"));
    scene.view.reportPath = scene.cwd.dir() / "prehled";
    scene.act("r");
    EXPECT_TRUE(scene.messageTexts().empty()) << scene.messageTexts().front();

    const Bytes bytes = readBytes(scene.view.reportPath);
    std::istringstream report(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(report, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 10u) << "two header lines, seven workers, the closing line";
    EXPECT_EQ(lines[0], std::string(20, ' ') + "Soustr Horizo Vrtack Hoblov \r");
    EXPECT_NE(lines[8].find("Nedbal"), std::string::npos);
    EXPECT_EQ(lines[8].at(20 + 3), 'X');
}

#ifndef _WIN32
// A file that is there but could not be opened at the start keeps its
// content: the save refuses rather than write a matrix the load never
// filled. Write-only, so only that refusal stands between the save and the
// file. Root opens any file, so the workflow runs as an unprivileged user
// in a child.
TEST(Workflow, SaveAfterARefusedLoadKeepsTheFile)
{
    Scene scene(sampleMatrixFile());
    handOver(scene.cwd.dir());
    handOver(fileName);
    setMode(fileName, 0200);

    struct Seen {
        char skip[160];
        int messages;
        char last[80];
        char enabled[5];
    };
    const Seen seen = inChild<Seen>([&scene] {
        Seen out{};
        const std::string skip = becomeUnprivileged();
        std::snprintf(out.skip, sizeof out.skip, "%s", skip.c_str());
        if (!skip.empty())
            return out;
        scene.workflow.FormActivate();
        scene.act("s3 b2 p u");
        out.messages = static_cast<int>(scene.view.messages.size());
        if (!scene.view.messages.empty())
            std::snprintf(out.last, sizeof out.last, "%s", scene.view.messages.back().text.c_str());
        std::snprintf(out.enabled, sizeof out.enabled, "%s", scene.view.enabledFlags().c_str());
        return out;
    });
    if (seen.skip[0] != '\0')
        GTEST_SKIP() << seen.skip;
    EXPECT_EQ(seen.messages, 2) << "the start's box, then the save's";
    EXPECT_EQ(std::string(seen.last), ioErrorMessage(ioAccessDenied));
    EXPECT_EQ(std::string(seen.enabled, 4), "0001");
    setMode(fileName, 0600);
    EXPECT_EQ(readBytes(fileName), sampleMatrixFile());
}
#endif

TEST(Workflow, OverviewShowsStoredRowsNotTheBoxes)
{
    Scene scene(sampleMatrixFile());
    scene.workflow.FormActivate();
    scene.view.reportPath = scene.cwd.dir() / "prehled";
    scene.act("s0 b1 p");   // confirmed: the click takes the mark away
    scene.act("s1 b1");     // left unconfirmed
    const std::string before = scene.view.enabledFlags();
    scene.view.log.clear();
    scene.act("r");

    EXPECT_TRUE(scene.view.messages.empty());
    EXPECT_TRUE(scene.view.log.empty()) << "the report changes no control";
    EXPECT_EQ(scene.view.enabledFlags(), before);
    const Bytes report = readBytes(scene.view.reportPath);
    std::vector<std::string> lines;
    std::string line;
    for (std::uint8_t byte : report) {
        line += static_cast<char>(byte);
        if (line.ends_with("\r\n")) {
            lines.push_back(line);
            line.clear();
        }
    }
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_TRUE(line.empty());
    const auto mark = [&lines](int r, int c) { return lines[2 + r].at(20 + 7 * c + 3); };
    EXPECT_EQ(mark(0, 1), ' ');
    EXPECT_EQ(mark(1, 1), ' ');
    EXPECT_EQ(mark(1, 0), 'X');
    EXPECT_EQ(mark(3, 5), ' ') << "a greyed cell prints blank";
}

TEST(Workflow, CancelledOverviewWritesNothing)
{
    Scene scene(sampleMatrixFile());
    scene.workflow.FormActivate();
    scene.act("s3 r");
    EXPECT_TRUE(scene.view.messages.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(scene.cwd.dir()), {}), 1);
}

TEST(Workflow, FailedOverviewShowsTheErrorAndChangesNothing)
{
    Scene scene(sampleMatrixFile());
    scene.workflow.FormActivate();
    scene.act("s3 b2 p");
    scene.view.reportPath = scene.cwd.dir() / "missing" / "prehled.txt";
    scene.view.log.clear();
    scene.act("r");
    ASSERT_EQ(scene.messageTexts(), std::vector<std::string>{ioErrorMessage(ioPathNotFound)});
    EXPECT_TRUE(scene.view.log.empty());
    EXPECT_EQ(scene.view.enabledFlags(), "0001");
}

// Whatever the report's target is called, it never takes the data's place;
// while there is no data file, nothing needs protecting.
struct ReportTargetRow {
    std::string name;
    bool dataFile;      // kvalifikace.hid there at the start
    std::string before; // the user's steps before Přehled
    // Makes what the row needs in the data's folder (the current directory)
    // and returns the path the save dialog answers; empty when this system
    // cannot make it.
    std::function<fs::path()> target;
    bool refused;
};

class ReportTarget : public ::testing::TestWithParam<ReportTargetRow> {};

std::set<fs::path> listing(const fs::path &dir)
{
    std::set<fs::path> names;
    for (const auto &entry : fs::recursive_directory_iterator(dir))
        names.insert(entry.path());
    return names;
}

TEST_P(ReportTarget, NeverReplacesTheData)
{
    const ReportTargetRow &row = GetParam();
    Scene scene(row.dataFile ? std::optional(sampleMatrixFile()) : std::nullopt);
    const fs::path data = scene.cwd.dir() / fileName;
    scene.workflow.FormActivate();
    scene.act(row.before);
    scene.view.messages.clear();
    scene.view.reportPath = row.target();
    if (scene.view.reportPath.empty())
        GTEST_SKIP() << "this system makes no such link";
    const bool hadData = fs::exists(data);
    const Bytes dataBefore = readBytes(data);
    const auto namesBefore = listing(scene.cwd.dir());
    const std::string enabledBefore = scene.view.enabledFlags();

    scene.act("r");

    EXPECT_EQ(scene.view.enabledFlags(), enabledBefore);
    if (row.refused) {
        ASSERT_EQ(scene.messageTexts(), std::vector<std::string>{ioErrorMessage(ioAccessDenied)});
        EXPECT_EQ(scene.view.messages[0].ikona, Zprava::Ikona::Chyba);
        EXPECT_EQ(listing(scene.cwd.dir()), namesBefore) << "nothing written beside the data either";
    } else {
        EXPECT_TRUE(scene.view.messages.empty());
        const Bytes report = readBytes(scene.view.reportPath);
        ASSERT_EQ(report.size(), 13u * 92u);
        EXPECT_EQ(report[20], 'S') << "the header of the report";
    }
    if (hadData) {
        EXPECT_EQ(readBytes(data), dataBefore);
    }
}

fs::path inFolder(const std::string &folder, const fs::path &name)
{
    fs::create_directories(folder);
    return fs::absolute(folder) / name;
}

// A link Wine or an unprivileged Windows user may not be able to make.
fs::path symlinkTo(const fs::path &file, const fs::path &link)
{
    std::error_code error;
    fs::create_symlink(file, link, error);
    return error ? fs::path() : link;
}

INSTANTIATE_TEST_SUITE_P(
    Workflow, ReportTarget,
    ::testing::Values(
        ReportTargetRow{"SameName", true, "", [] { return fileName; }, true},
        ReportTargetRow{"FullPathThroughAnotherFolder", true, "",
                        [] { return inFolder("vedle", "..") / fileName; }, true},
        // The same file on Windows and on a share; refused everywhere.
        ReportTargetRow{"OtherCase", true, "", [] { return fs::path("KVALIFIKACE.HID"); }, true},
        ReportTargetRow{"SymbolicLink", true, "", [] { return symlinkTo(fileName, "odkaz.txt"); }, true},
        ReportTargetRow{"HardLink", true, "",
                        [] {
                            fs::create_hard_link(fileName, "tvrdy.txt");
                            return fs::path("tvrdy.txt");
                        },
                        true},
        ReportTargetRow{"SameNameInAnotherFolder", true, "", [] { return inFolder("jinde", fileName); }, false},
        ReportTargetRow{"DataByFullPathAfterTheDialogMovedTheCurrentDirectory", true, "",
                        [] {
                            const fs::path data = fs::absolute(fileName);
                            fs::current_path(inFolder("jinde", "."));
                            return data;
                        },
                        true},
        ReportTargetRow{"SameNameWhereTheDialogMovedTo", true, "",
                        [] {
                            fs::current_path(inFolder("jinde", "."));
                            return fileName;
                        },
                        false},
        ReportTargetRow{"NoDataFileYet", false, "s3 b2 p", [] { return fileName; }, true},
        ReportTargetRow{"DataFileTheFirstSaveCreated", false, "s3 b2 p u", [] { return fileName; }, true}),
    RowName{});

// A handler that disables the control holding the keyboard hands it to the
// user's next step; the toolkit would pass it on towards Konec.
struct FocusRow {
    std::string name;
    std::string actions;
    std::optional<Control> focusBefore;
    std::optional<Control> focusAfter;
};

class FocusAfterDisabling : public ::testing::TestWithParam<FocusRow> {};

TEST_P(FocusAfterDisabling, GoesToTheNextStep)
{
    const FocusRow &row = GetParam();
    Scene scene(sampleMatrixFile());
    scene.workflow.FormActivate();
    const auto last = row.actions.find_last_of(' ');
    scene.act(row.actions.substr(0, last == std::string::npos ? 0 : last));
    scene.view.focus = row.focusBefore;
    scene.act(row.actions.substr(last == std::string::npos ? 0 : last + 1));
    EXPECT_EQ(scene.view.focus, row.focusAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Workflow, FocusAfterDisabling,
    ::testing::Values(FocusRow{"ConfirmFromPotvrditGoesToUlozit", "s3 p", Control::btnPotvrdit, Control::btnUlozit},
                      FocusRow{"ConfirmFromABoxGoesToUlozit", "s3 p", Control::gbStroje, Control::btnUlozit},
                      FocusRow{"ConfirmFromTheWorkerListStaysThere", "s3 p", Control::rgPracovnici,
                               Control::rgPracovnici},
                      FocusRow{"SaveFromUlozitGoesToTheWorker", "s3 p u", Control::btnUlozit,
                               Control::rgPracovnici},
                      FocusRow{"SaveFromElsewhereStaysThere", "s3 p u", std::nullopt, std::nullopt}),
    RowName{});

// --- Two people on one file -------------------------------------------------

// Two windows started on the same file, as the foreman's and the clerk's.
struct TwoWindows {
    TwoWindows()
    {
        writeBytes(fileName, sampleMatrixFile());
        a.workflow.FormActivate();
        b.workflow.FormActivate();
    }

    TempCwd cwd;
    Window a;
    Window b;
};

// The report of the matrix, as a window of ten workers and machines writes it.
std::string reportOf(const Bytes &matrix)
{
    const FakeView view;
    return sestavPrehled(matrixOf(matrix), UsedRegion(10, 10), view.workerNames(), view.machineIds());
}

// The report a window writes now, against the one of matrix.
void expectReportOf(Window &window, const Bytes &matrix)
{
    window.view.reportPath = fs::current_path() / "prehled.txt";
    window.act("r");
    const Bytes written = readBytes(window.view.reportPath);
    fs::remove(window.view.reportPath);
    EXPECT_EQ(std::string(written.begin(), written.end()), reportOf(matrix));
}

struct SharedRow {
    std::string name;
    std::string aFirst;  // then b does bActions, then a does aThen
    std::string bActions;
    std::string aThen;
    std::string aBoxes;
    std::string fileAfter;
};

class SharedFile : public ::testing::TestWithParam<SharedRow> {};

// A's save keeps what B saved meanwhile; A's boxes show the merged row
// unless A has ticks there that are not confirmed yet.
TEST_P(SharedFile, NoSaveDropsTheOthersChange)
{
    const SharedRow &row = GetParam();
    TwoWindows two;
    two.a.act(row.aFirst);
    two.b.act(row.bActions);
    two.a.act(row.aThen);
    EXPECT_EQ(two.a.view.boxStates(), row.aBoxes);
    EXPECT_EQ(readBytes(fileName), withChanges(row.fileAfter));
    expectReportOf(two.a, withChanges(row.fileAfter));
    EXPECT_TRUE(two.a.view.messages.empty());
    EXPECT_TRUE(two.b.view.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Workflow, SharedFile,
    ::testing::Values(
        SharedRow{"OtherWorkersBothKept", "s0 b0 p", "s1 b1 p u", "u", "1101010101", "0,0=1 1,1=1"},
        SharedRow{"SameWorkerShowsTheMergedRow", "s0 b0 p", "s0 b2 p u", "u", "1111010101", "0,0=1 0,2=1"},
        SharedRow{"SameCellTheLaterSaveStands", "s3 b5 p", "s3 b5 b5 p u", "u", "1010111010", "3,5=1"},
        SharedRow{"UnconfirmedTicksStayBesideTheOthersCell", "s1 b0 p s0 b4", "s0 b2 p u", "u", "0111110101",
                  "1,0=0 0,2=1"},
        SharedRow{"RevertAfterTheSaveShowsTheMergedRow", "s1 b0 p s0 b4", "s0 b2 p u", "u v", "0111010101",
                  "1,0=0 0,2=1"},
        SharedRow{"SelectedWithoutTicksShowsTheMergedRow", "s1 b0 p s0", "s0 b2 p u", "u", "0111010101",
                  "1,0=0 0,2=1"}),
    RowName{});

// --- Two people on one worker ------------------------------------------------

class SameWorker : public ::testing::TestWithParam<SharedRow> {};

// A has ticks on the worker B then changes and saves; whatever shows A the
// file again, A's confirm stores A's clicks alone, and the file keeps both.
TEST_P(SameWorker, BothChangesAreInTheFile)
{
    const SharedRow &row = GetParam();
    TwoWindows two;
    two.a.view.reportPath = fs::current_path() / "prehled.txt";
    two.a.act(row.aFirst);
    two.b.act(row.bActions);
    two.a.act(row.aThen);
    EXPECT_EQ(two.a.view.boxStates(), row.aBoxes);
    two.a.act("p u");
    EXPECT_EQ(readBytes(fileName), withChanges(row.fileAfter));
    EXPECT_TRUE(two.a.view.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Workflow, SameWorker,
    ::testing::Values(
        SharedRow{"RefreshedOnActivation", "s0 b4", "s0 b2 p u", "a", "0111110101", "0,2=1 0,4=1"},
        SharedRow{"RefreshedByTheReport", "s0 b4", "s0 b2 p u", "r", "0111110101", "0,2=1 0,4=1"},
        SharedRow{"RefreshedAfterTheOwnSaveOfAnotherWorker", "s1 b0 p s0 b4", "s0 b2 p u", "u", "0111110101",
                  "1,0=0 0,2=1 0,4=1"},
        SharedRow{"UntickedBoxStaysUnticked", "s0 b1", "s0 b2 p u", "a", "0011010101", "0,1=0 0,2=1"},
        SharedRow{"NotRefreshedTheOthersCellStillStays", "s0 b4", "s0 b2 p u", "", "0101110101",
                  "0,2=1 0,4=1"},
        SharedRow{"BothTickedTheSameBox", "s0 b2", "s0 b2 p u", "a", "0111010101", "0,2=1"}),
    RowName{});

// Bytes no box can show come from another tool or an older program: they
// show greyed, and a confirm writes none of them back, neither as 2 nor
// over the cell another user set meanwhile.
TEST(SameWorker, ConfirmWritesOnlyTheClickedCellOfAGreyedRow)
{
    TempCwd cwd;
    writeBytes(fileName, withChanges("3,0=3 3,1=200 3,2=255 3,4=7"));
    Window a;
    Window b;
    a.workflow.FormActivate();
    b.workflow.FormActivate();
    a.act("s3 b3");
    EXPECT_EQ(a.view.boxStates(), "2221221010");
    b.act("s3 b0 p u");
    EXPECT_EQ(readBytes(fileName), withChanges("3,0=1 3,1=200 3,2=255 3,4=7"));
    a.act("p u");
    EXPECT_EQ(readBytes(fileName), withChanges("3,0=1 3,1=200 3,2=255 3,3=1 3,4=7"));
    EXPECT_TRUE(a.view.messages.empty());
}

// --- Before the user looks: what the other saved -------------------------------

struct RefreshRow {
    std::string name;
    std::string aFirst;      // then the other saves, then a does aThen
    std::string bActions;    // the other Kelvor's steps
    std::string otherWrites; // or another program writes the sample with these cells
    std::string aThen;
    std::string aBoxes;
    std::string aEnabled;
    std::string fileAfter;
    std::string aReport;     // a's report afterwards: the sample with these cells
};

class RefreshedWindow : public ::testing::TestWithParam<RefreshRow> {};

// A never saved: it shows the other's cells where it has no change of its
// own, keeps its confirmed cells and its unconfirmed ticks, and reports both.
TEST_P(RefreshedWindow, ShowsWhatTheOtherSaved)
{
    const RefreshRow &row = GetParam();
    TwoWindows two;
    two.a.act(row.aFirst);
    two.b.act(row.bActions);
    if (!row.otherWrites.empty())
        writeBytes(fileName, withChanges(row.otherWrites));
    two.a.act(row.aThen);
    EXPECT_EQ(two.a.view.boxStates(), row.aBoxes);
    EXPECT_EQ(two.a.view.enabledFlags(), row.aEnabled);
    EXPECT_EQ(readBytes(fileName), withChanges(row.fileAfter));
    expectReportOf(two.a, withChanges(row.aReport));
    EXPECT_TRUE(two.a.view.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Workflow, RefreshedWindow,
    ::testing::Values(
        RefreshRow{"ShownWorkerOnActivation", "s0", "s0 b2 p u", "", "a", "0111010101", "1110", "0,2=1", "0,2=1"},
        RefreshRow{"ShownWorkerOnRevert", "s0", "s0 b2 p u", "", "v", "0111010101", "1110", "0,2=1", "0,2=1"},
        RefreshRow{"ConfirmedRowShowsTheOthersCellBesideItsOwn", "s0 b0 p", "s0 b2 p u", "", "a", "1111010101",
                   "0001", "0,2=1", "0,0=1 0,2=1"},
        RefreshRow{"AnotherWorkerWhenSelected", "s0", "s1 b1 p u", "", "s1", "1110101010", "1110", "1,1=1",
                   "1,1=1"},
        RefreshRow{"OutsideTheUsedRegionIsNotWrittenBack", "s3 b0 p", "", "20,20=0 3,15=1", "a u", "0010121010",
                   "0000", "3,0=0 20,20=0 3,15=1", "3,0=0"},
        RefreshRow{"SameCellThisRunsConfirmedValueStays", "s3 b5 p", "s3 b5 b5 p u", "", "a", "1010111010", "0001",
                   "3,5=0", "3,5=1"},
        RefreshRow{"SameCellThisRunsSaveWritesIt", "s3 b5 p", "s3 b5 b5 p u", "", "a u", "1010111010", "0000",
                   "3,5=1", "3,5=1"},
        RefreshRow{"UnconfirmedTicksStay", "s0 b4", "s0 b2 p u", "", "a", "0111110101", "1110", "0,2=1", "0,2=1"},
        RefreshRow{"RevertAfterUnconfirmedTicksShowsTheFilesRow", "s0 b4", "s0 b2 p u", "", "a v", "0111010101",
                   "1110", "0,2=1", "0,2=1"},
        RefreshRow{"ReportHoldsBothChanges", "s1 b0 p", "s2 b0 p u", "", "", "0010101010", "0001", "2,0=1",
                   "1,0=0 2,0=1"}),
    RowName{});

struct ActivationRow {
    std::string name;
    std::string aFirst;
    std::string bActions;
    std::vector<std::string> changes; // what the activation does to a's controls
};

class ActivatedAgain : public ::testing::TestWithParam<ActivationRow> {};

// A box or the save dialog closing activates the window too: the refresh
// may repaint the boxes, never enable, disable or move the keyboard.
TEST_P(ActivatedAgain, ChangesAtMostTheBoxes)
{
    const ActivationRow &row = GetParam();
    TwoWindows two;
    two.a.act(row.aFirst);
    two.b.act(row.bActions);
    two.a.view.focus = Control::gbStroje;
    two.a.view.log.clear();
    two.a.act("a");
    EXPECT_EQ(two.a.view.log, row.changes);
    EXPECT_EQ(two.a.view.focus, Control::gbStroje);
    EXPECT_TRUE(two.a.view.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Workflow, ActivatedAgain,
    ::testing::Values(ActivationRow{"NothingNewRepaintsNothing", "s0", "", {}},
                      ActivationRow{"OthersCellOfTheShownRow", "s0", "s0 b2 p u", {"boxes"}},
                      ActivationRow{"OthersCellOfAnotherRow", "s0", "s1 b2 p u", {}},
                      ActivationRow{"UnconfirmedTicksStayTheOthersCellIsShown", "s0 b4", "s0 b2 p u", {"boxes"}},
                      ActivationRow{"OthersCellUnderAClickedBoxIsNotRepainted", "s0 b2", "s0 b2 p u", {}},
                      ActivationRow{"NobodySelectedYet", "", "s0 b2 p u", {}}),
    RowName{});

// What a window has seen of itself once it looked at a file it could not read.
struct LookedAtBadFile {
    char skip[160];
    bool spoiled;
    char boxes[11];
    char enabled[5];
    bool focusKept;
    int changes;
    int messages;
};

struct BadFileRow {
    std::string name;
    // Puts it in the file's place; false where this system cannot.
    bool (*spoil)();
};

bool takeAwayReading()
{
#ifdef _WIN32
    return false; // the mode bits give only the read-only attribute there
#else
    setMode(fileName, 0200);
    return true;
#endif
}

class RefreshOverABadFile : public ::testing::TestWithParam<BadFileRow> {};

// With a confirmed change and unconfirmed ticks: the window is activated
// again and writes its report over the bad file; then the file is back with
// another's change, and the window saves.
LookedAtBadFile lookAtBadFile(Window &a, const BadFileRow &row)
{
    LookedAtBadFile seen{};
    a.workflow.FormActivate();
    a.act("s1 b0 p s0 b4");
    a.view.focus = Control::gbStroje;
    a.view.log.clear();
    seen.spoiled = row.spoil();
    if (!seen.spoiled)
        return seen;
    a.view.reportPath = "prehled.txt";
    a.act("a r");
    std::snprintf(seen.boxes, sizeof seen.boxes, "%s", a.view.boxStates().c_str());
    std::snprintf(seen.enabled, sizeof seen.enabled, "%s", a.view.enabledFlags().c_str());
    seen.focusKept = a.view.focus == Control::gbStroje;
    seen.changes = static_cast<int>(a.view.log.size());
    seen.messages = static_cast<int>(a.view.messages.size());
    fs::remove_all(fileName);
    writeBytes(fileName, withChanges("2,2=1"));
    a.act("u");
    return seen;
}

TEST_P(RefreshOverABadFile, LeavesEverythingAsItIs)
{
    Scene a(sampleMatrixFile());
#ifdef _WIN32
    const LookedAtBadFile seen = lookAtBadFile(a, GetParam());
#else
    // Root reads any file: the window runs as an unprivileged user.
    handOver(a.cwd.dir());
    handOver(fileName);
    const LookedAtBadFile seen = inChild<LookedAtBadFile>([&a] {
        LookedAtBadFile out{};
        const std::string skip = becomeUnprivileged();
        std::snprintf(out.skip, sizeof out.skip, "%s", skip.c_str());
        return skip.empty() ? lookAtBadFile(a, GetParam()) : out;
    });
    if (seen.skip[0] != '\0')
        GTEST_SKIP() << seen.skip;
#endif
    if (!seen.spoiled)
        GTEST_SKIP() << "this system cannot make it";
    EXPECT_EQ(std::string(seen.boxes), "0101110101");
    EXPECT_EQ(std::string(seen.enabled), "1111");
    EXPECT_TRUE(seen.focusKept);
    EXPECT_EQ(seen.changes, 0);
    EXPECT_EQ(seen.messages, 0);
    const Bytes report = readBytes("prehled.txt");
    EXPECT_EQ(std::string(report.begin(), report.end()), reportOf(withChanges("1,0=0")));
    EXPECT_EQ(readBytes(fileName), withChanges("1,0=0 2,2=1")) << "the save merged onto the file as it is";
}

INSTANTIATE_TEST_SUITE_P(
    Workflow, RefreshOverABadFile,
    ::testing::Values(BadFileRow{"Missing", [] { return fs::remove(fileName); }},
                      BadFileRow{"Short",
                                 [] {
                                     writeBytes(fileName, Bytes(100, 2));
                                     return true;
                                 }},
                      BadFileRow{"FolderInItsPlace",
                                 [] {
                                     fs::remove(fileName);
                                     return fs::create_directory(fileName);
                                 }},
                      BadFileRow{"Unreadable", takeAwayReading}),
    RowName{});

// A failed save keeps this run's changes as changes: once the file is back,
// with someone else's change in it, the next save merges them.
TEST(SharedFile, FailedSaveMergesAgainNextTime)
{
    TwoWindows two;
    two.a.act("s0 b0 p");
    fs::remove(fileName);
    fs::create_directory(fileName);
    two.a.act("u");
    ASSERT_EQ(two.a.messageTexts(), std::vector<std::string>{ioErrorMessage(ioAccessDenied)});
    expectReportOf(two.a, withChanges("0,0=1"));
    EXPECT_EQ(two.a.view.busyShown, 1);
    EXPECT_FALSE(two.a.view.busy) << "the wait cursor goes with the failed save";
    fs::remove(fileName);
    writeBytes(fileName, withChanges("5,5=0"));
    two.a.act("u");
    EXPECT_EQ(readBytes(fileName), withChanges("0,0=1 5,5=0"));
    EXPECT_EQ(two.a.view.enabledFlags(), "0000");
}

// After a save, what it wrote is what this run loaded: a cell the other
// changed and then changed back is not this run's change to write again.
TEST(SharedFile, NextSaveMergesOntoWhatTheLastOneWrote)
{
    TwoWindows two;
    two.a.act("s0 b0 p");
    two.b.act("s1 b1 p u");
    two.a.act("u");
    two.b.act("s2 s1 b1 p u");
    two.a.act("s2 b2 p u");
    EXPECT_EQ(readBytes(fileName), withChanges("0,0=1 2,2=1"));
}

} // namespace
} // namespace kelvor
