# Sourced by the build scripts: every compile goes through ccache, so a
# second run (another clone, another branch) compiles only what changed.
# Paths are taken relative to the source tree, so clones in other folders
# share one cache; the precompiled headers need the two sloppinesses and
# -fpch-preprocess to be cached at all.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 \
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
cache_flags=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_FLAGS=-fpch-preprocess)
# Named, for the tests that build give their programs a HOME of their own.
export CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir)}"
