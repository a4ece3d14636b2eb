// Files and folders as an unprivileged user sees them: what the mode bits
// allow must still work, and what they forbid must change nothing. Each case
// runs in a forked child that gives up root first.
#include "ioerror.h"
#include "kvalifikace.h"

#include "failure_scene.h"

#include "../support/child.h"
#include "../support/file_system_limits.h"
#include "../support/named_rows.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
namespace fs = std::filesystem;

const Bytes oldContent = pattern(441, 1);
const Bytes newContent = pattern(441, 2);

// --- Saves that must still succeed by writing in place --------------------

struct InPlaceCase {
    const char *name;
    mode_t fileMode;
    mode_t folderMode;
    bool foreignOwner; // folder and file a third user's; needs root
};

// Neither root nor the user the child runs as: in a shared folder with the
// sticky bit only a file's owner or the folder's may replace it.
constexpr uid_t thirdUser = 65533;

class SaveInPlace : public testing::TestWithParam<InPlaceCase> {};

// The user may write the file but not put a new one in its place, so the
// save writes the file itself, as the plain program would.
TEST_P(SaveInPlace, WritesTheFileTheUserMayWrite)
{
    const InPlaceCase &row = GetParam();
    if (row.foreignOwner && !runningAsRoot())
        GTEST_SKIP() << "a file owned by another user needs root to set up";
    Scene scene;
    if (const std::string why = whyModeIsNotKeptHere(row.fileMode); !why.empty())
        GTEST_SKIP() << why;
    writeBytes(scene.target(), oldContent);
    setMode(scene.target(), row.fileMode);
    if (!row.foreignOwner) {
        handOver(scene.target());
        handOver(scene.folder());
    } else {
        // The folder is the file owner's too, so the kernel's protection of
        // sticky folders (fs.protected_regular) lets other users open it.
        ASSERT_EQ(::lchown(scene.target().c_str(), thirdUser, thirdUser), 0);
        ASSERT_EQ(::lchown(scene.folder().c_str(), thirdUser, thirdUser), 0);
    }
    setMode(scene.folder(), row.folderMode);

    const Outcome seen = inChild<Outcome>([&] {
        Outcome out{};
        copyText(out.skip, enterAsUnprivileged(scene.folder()));
        if (out.skip[0] != '\0')
            return out;
        SouborKvalifikace file;
        Kompetence canWork{};
        out.loaded = file.load(canWork);
        try {
            file.save(matrixOf(newContent));
        } catch (const EInOutError &e) {
            out.raised = true;
            out.code = e.code();
            copyText(out.message, e.what());
        }
        observe(out);
        return out;
    });
    if (seen.skip[0] != '\0')
        GTEST_SKIP() << seen.skip;

    EXPECT_TRUE(seen.loaded);
    EXPECT_FALSE(seen.raised) << seen.message;
    EXPECT_EQ(contentOf(seen), newContent);
    EXPECT_EQ(seen.targetMode, row.fileMode);
    EXPECT_STREQ(seen.others, "");
}

INSTANTIATE_TEST_SUITE_P(
    Real, SaveInPlace,
    testing::Values(InPlaceCase{"lockedFolder", 0644, 0555, false},
                    InPlaceCase{"stickySharedFolder", 0666, 01777, true}),
    RowName{});

// --- Loading a file the user may not write -----------------------------------

struct ReadOnlyCase {
    const char *name;
    mode_t fileMode;
    bool readable;
    bool othersFile; // read-only only to a user who does not own it
};

// What the child saw besides the Outcome of its save.
struct ReadOnlySeen {
    Outcome save;
    bool loaded;
    bool loadedTheFile;
    bool refreshBroughtTheChange;
    bool matrixUntouched;
};

class ReadOnlyFile : public testing::TestWithParam<ReadOnlyCase> {};

// A user who may read the file but not change it (a foreman on a share, a
// file marked read-only) sees and refreshes its real content; the save is
// refused with error 5 and writes nothing. A file that cannot be read at
// all is not loaded: the caller shows that it is missing, the save is
// refused the same way. Nothing is created beside it either.
TEST_P(ReadOnlyFile, IsShownWhenReadableAndNeverWritten)
{
    const ReadOnlyCase &row = GetParam();
    if (row.othersFile && !runningAsRoot())
        GTEST_SKIP() << "a file of another user needs root to set up";
    Scene scene;
    if (const std::string why = whyModeIsNotKeptHere(row.fileMode); !why.empty())
        GTEST_SKIP() << why;
    writeBytes(scene.target(), oldContent);
    setMode(scene.target(), row.fileMode);
    // Another user's save while the child looks: a new file of the same
    // owner and mode put in the old one's place.
    const fs::path theirs = scene.folder() / ".neu";
    writeBytes(theirs, newContent);
    setMode(theirs, row.fileMode);
    handOver(scene.folder());

    const ReadOnlySeen seen = inChild<ReadOnlySeen>([&] {
        ReadOnlySeen out{};
        copyText(out.save.skip, enterAsUnprivileged(scene.folder()));
        if (out.save.skip[0] != '\0')
            return out;
        Kompetence canWork;
        for (auto &r : canWork)
            r.fill(0x5A);
        SouborKvalifikace file;
        out.loaded = file.load(canWork);
        out.loadedTheFile = canWork == matrixOf(oldContent);
        out.matrixUntouched = canWork == matrixOf(Bytes(441, 0x5A));
        if (out.loaded) {
            fs::rename(theirs.filename(), SouborKvalifikace::jmeno);
            out.refreshBroughtTheChange = file.obnovit(canWork) == matrixOf(newContent);
        }
        canWork[1][1] ^= 1;
        try {
            file.save(canWork);
        } catch (const EInOutError &e) {
            out.save.raised = true;
            out.save.code = e.code();
            copyText(out.save.message, e.what());
        }
        observe(out.save);
        return out;
    });
    if (seen.save.skip[0] != '\0')
        GTEST_SKIP() << seen.save.skip;

    EXPECT_EQ(seen.loaded, row.readable);
    if (row.readable) {
        EXPECT_TRUE(seen.loadedTheFile);
        EXPECT_TRUE(seen.refreshBroughtTheChange);
    } else {
        EXPECT_TRUE(seen.matrixUntouched) << "clearing is the caller's step";
    }
    EXPECT_TRUE(seen.save.raised);
    EXPECT_EQ(seen.save.code, ioAccessDenied) << seen.save.message;
    // Not root, this process is the child's user: what the file's mode
    // refused the child it refuses here too.
    setMode(scene.target(), row.fileMode | S_IRUSR);
    EXPECT_EQ(readBytes(scene.target()), row.readable ? newContent : oldContent);
    EXPECT_EQ(seen.save.targetMode, row.fileMode);
    EXPECT_STREQ(seen.save.others, row.readable ? "" : ".neu ");
}

INSTANTIATE_TEST_SUITE_P(Real, ReadOnlyFile,
                         testing::Values(ReadOnlyCase{"readOnly", 0444, true, false},
                                         ReadOnlyCase{"readOnlyForOthers", 0644, true, true},
                                         ReadOnlyCase{"unreadable", 0200, false, false}),
                         RowName{});

// No file: the load says so and creates nothing, even in a folder where the
// user could create files.
TEST(Real, MissingFileIsNotLoadedAndNothingIsCreated)
{
    Scene scene;
    handOver(scene.folder());
    const Outcome seen = inChild<Outcome>([&] {
        Outcome out{};
        copyText(out.skip, enterAsUnprivileged(scene.folder()));
        if (out.skip[0] != '\0')
            return out;
        Kompetence canWork{};
        SouborKvalifikace file;
        out.loaded = file.load(canWork);
        observe(out);
        return out;
    });
    if (seen.skip[0] != '\0')
        GTEST_SKIP() << seen.skip;
    EXPECT_FALSE(seen.loaded);
    EXPECT_FALSE(seen.targetExists);
    EXPECT_STREQ(seen.others, "");
}

} // namespace
} // namespace kelvor
