# shellcheck shell=bash
# Sourced by the release tests.

# source_commit SOURCE_DIR: the source tree as it is now, changes not yet
# committed too, as a commit: `git stash create` makes one of them and
# touches nothing; without changes it makes none and HEAD is taken. Clones
# of the same tree take the same commit, with the same time.
source_commit() {
    local rev
    rev=$(GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@localhost \
          GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@localhost git -C "$1" stash create)
    git -C "$1" rev-parse "${rev:-HEAD}"
}

# clone_source SOURCE_DIR COMMIT DEST: a clone of the tree at that commit.
clone_source() {
    # Shared: a commit of uncommitted changes is on no branch, so a plain
    # clone would not have it.
    git clone -q --shared --no-checkout "$1" "$3"
    git -C "$3" checkout -q --detach "$2"
}

# release_build CLONE OUT_DIR [PART]: tools/release.sh in the clone, its
# output kept in OUT_DIR.log and shown when it fails. Not niced, unlike the
# builds beside the tests: it is a test itself, and niced it would starve
# beside Wine and be the last to end.
release_build() {
    bash "$1/tools/release.sh" "$2" "${3:-}" > "$2.log" 2>&1 || { cat "$2.log" >&2; return 1; }
}
