// Files and folders as an unprivileged user sees them: what the mode bits
// allow must still work, and what they forbid must change nothing. Each case
// runs in a forked child that gives up root first.
#include "ioerror.h"
#include "kvalifikace.h"

#include "failure_scene.h"

#include "../support/child.h"
#include "../support/named_rows.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kelvor {
namespace {

using namespace testing_support;
using testing_support::PrintTo;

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

// --- Loading a file the user cannot write ----------------------------------

struct UnopenableCase {
    const char *name;
    bool fileExists;
};

class LoadUnopenable : public testing::TestWithParam<UnopenableCase> {};

// The load opens for reading and writing, so a read-only file counts as
// missing; the caller then shows its message. Nothing is created, even in a
// folder where the user could create files.
TEST_P(LoadUnopenable, ReportsMissingAndCreatesNothing)
{
    const UnopenableCase &row = GetParam();
    Scene scene;
    if (row.fileExists) {
        writeBytes(scene.target(), oldContent);
        setMode(scene.target(), 0444);
        handOver(scene.target());
    }
    handOver(scene.folder());

    const Outcome seen = inChild<Outcome>([&] {
        Outcome out{};
        copyText(out.skip, enterAsUnprivileged(scene.folder()));
        if (out.skip[0] != '\0')
            return out;
        Kompetence canWork;
        for (auto &r : canWork)
            r.fill(0x5A);
        SouborKvalifikace file;
        out.loaded = file.load(canWork);
        out.matrixUntouched = canWork == matrixOf(Bytes(441, 0x5A));
        observe(out);
        return out;
    });
    if (seen.skip[0] != '\0')
        GTEST_SKIP() << seen.skip;

    EXPECT_FALSE(seen.loaded);
    EXPECT_TRUE(seen.matrixUntouched) << "clearing is the caller's step";
    EXPECT_EQ(seen.targetExists, row.fileExists);
    if (row.fileExists) {
        EXPECT_EQ(contentOf(seen), oldContent);
    }
    EXPECT_STREQ(seen.others, "");
}

INSTANTIATE_TEST_SUITE_P(Real, LoadUnopenable,
                         testing::Values(UnopenableCase{"readOnlyFile", true},
                                         UnopenableCase{"missingFile", false}),
                         RowName{});

} // namespace
} // namespace kelvor
