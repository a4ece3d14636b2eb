# Sourced by the build scripts: every compile goes through ccache, so a
# second run (another clone, another branch) compiles only what changed.
# Paths are taken relative to the source tree, so clones in other folders
# share one cache. Without precompiled headers: a cached compile that uses
# one hashes the whole header image (100-290 MB) and a cached image is
# written out whole, which made a build from the cache take twice the
# processor time it takes without them.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 \
    CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
cache_flags=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON)
# Named, for the tests that build give their programs a HOME of their own.
export CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir)}"
