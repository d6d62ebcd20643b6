set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

add_compile_options(-Wall -Wextra -Wpedantic -Woverloaded-virtual -Wnon-virtual-dtor -pthread)
# Qt needs it, and a precompiled header serves programs and libraries only if both have it.
add_compile_options(-fPIC)
if(ORVALE_WERROR)
    add_compile_options(-Werror)
endif()

# A cut-out is the same on every processor, and several stages rely on infinity and NaN:
# no fused multiply-add, and never -ffast-math.
add_compile_options(-ffp-contract=off)

# For code that loops over pixels. At -O2, GCC leaves a row scalar unless it knows the row's length.
set(ORVALE_VECTORISE_ROWS $<$<CXX_COMPILER_ID:GNU>:-fvect-cost-model=dynamic>)

if(ORVALE_SANITIZERS)
    add_compile_options(-fsanitize=${ORVALE_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${ORVALE_SANITIZERS})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # Instrumentation makes GCC see uninitialised values inside the standard library.
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    # These settings let checkouts in different folders share the cache, precompiled headers included.
    set(CMAKE_CXX_COMPILER_LAUNCHER env
        CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_INODECACHE=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CCACHE_PROGRAM})
endif()
