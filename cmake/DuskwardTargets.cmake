# Helpers that give every folder of the project the same shape.

# Settings shared by all of our own code: sources include each other from the top of the tree
# ("data/level_file.h"), and build with warnings on.
add_library(dw_build INTERFACE)
target_include_directories(dw_build INTERFACE "${PROJECT_SOURCE_DIR}")
target_compile_features(dw_build INTERFACE cxx_std_20)
target_compile_definitions(dw_build INTERFACE DUSKWARD_VERSION="${PROJECT_VERSION}")
if(MSVC)
    target_compile_options(dw_build INTERFACE /W4 /utf-8)
else()
    target_compile_options(dw_build INTERFACE -Wall -Wextra -Wno-unused-parameter)
endif()

# duskward_folder_library(<folder> [DEPENDS <targets>...])
# The static library dw_<folder> of every .cpp in the calling folder (a main.cpp is left to the
# program that owns it).
function(duskward_folder_library folder)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    duskward_library(dw_${folder} SOURCES ${sources} DEPENDS ${ARG_DEPENDS})
endfunction()

# duskward_library(<target> SOURCES <files>... [DEPENDS <targets>...])
# A static library of the listed files, for a folder that holds more than one library (app/).
function(duskward_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    set(sources ${ARG_SOURCES})
    if(NOT sources)
        set(sources "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
    endif()
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC dw_build ${ARG_DEPENDS})
endfunction()

# The generators that run while building: the targets of tools/, or in a Windows build the same
# programs built for the build machine (cmake/HostTools.cmake).
if(CMAKE_CROSSCOMPILING)
    include(HostTools)
else()
    set(DUSKWARD_EMBED_TOOL embed_files)
    set(DUSKWARD_TABLE_TOOL game_file_table)
endif()

# duskward_embed_files(<target> <name> <symbol>=<file>...)
# Compiles the files into <target> as byte arrays: <name>.h declares, for each symbol,
#   extern const unsigned char <symbol>[];  extern const std::size_t <symbol>_size;
function(duskward_embed_files target name)
    set(out_cpp "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
    set(out_h "${CMAKE_CURRENT_BINARY_DIR}/${name}.h")
    set(files "")
    foreach(entry IN LISTS ARGN)
        string(REGEX REPLACE "^[^=]*=" "" file "${entry}")
        list(APPEND files "${file}")
    endforeach()
    add_custom_command(OUTPUT "${out_cpp}" "${out_h}"
        COMMAND ${DUSKWARD_EMBED_TOOL} "${out_cpp}" "${out_h}" ${ARGN}
        DEPENDS ${DUSKWARD_EMBED_TOOL} ${files}
        COMMENT "Embedding ${name}"
        VERBATIM)
    target_sources(${target} PRIVATE "${out_cpp}" "${out_h}")
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# Direct3D shader binaries (shader model 5) for the Windows build's Direct3D 11 and 12 back ends,
# compiled by bgfx's shaderc.exe from the dependency prefix, which hands them to the system's
# d3dcompiler_47. On a Linux build machine that runs under Wine, whose compiler cannot compile
# bgfx's shaders (Wine 8.0 knows no "s_5_0" target and no asfloat()): off by default, and the
# Windows programs then draw with Vulkan only.
option(DUSKWARD_DX_SHADERS "Windows build: compile Direct3D shader binaries with shaderc.exe" OFF)
if(DUSKWARD_DX_SHADERS AND NOT WIN32)
    message(FATAL_ERROR "DUSKWARD_DX_SHADERS is for Windows builds only")
endif()
set(DUSKWARD_SHADERC_WINDOWS "${DUSKWARD_DEPS}/bgfx/bin/shaderc.exe" CACHE FILEPATH
    "bgfx shader compiler for Windows (compiles the Direct3D shader binaries)")

# duskward_embed_shaders(<target> <name> VARYING <varying.def.sc> SOURCES <vs_*.sc|fs_*.sc>...
#                        [DEPENDS <included files>...])
# Compiles bgfx shader sources with shaderc and embeds the binaries in <target>.
# DEPENDS names files that the sources include, so that a change to them recompiles the shaders.
# A source vs_x.sc or fs_x.sc gives the symbols vs_x_spirv / fs_x_spirv (SPIR-V, for Vulkan) and,
# with DUSKWARD_DX_SHADERS, vs_x_dx / fs_x_dx (Direct3D shader model 5). <name>.h declares them
# and defines DUSKWARD_HAS_DX_SHADERS to 1 or 0.
function(duskward_embed_shaders target name)
    cmake_parse_arguments(ARG "" "VARYING" "SOURCES;DEPENDS" ${ARGN})
    set(outdir "${CMAKE_CURRENT_BINARY_DIR}/shaders")
    file(MAKE_DIRECTORY "${outdir}")
    set(entries "")
    set(profiles "spirv")
    if(DUSKWARD_DX_SHADERS)
        list(APPEND profiles "dx")
    endif()
    foreach(src IN LISTS ARG_SOURCES)
        get_filename_component(stem "${src}" NAME_WE)
        if(stem MATCHES "^vs_")
            set(type vertex)
        elseif(stem MATCHES "^fs_")
            set(type fragment)
        else()
            message(FATAL_ERROR "shader ${src}: the name must start with vs_ or fs_")
        endif()
        foreach(profile IN LISTS profiles)
            if(profile STREQUAL "spirv")
                set(compiler "${DUSKWARD_SHADERC}")
                set(args --platform linux -p spirv)
            else()
                set(compiler ${CMAKE_CROSSCOMPILING_EMULATOR} "${DUSKWARD_SHADERC_WINDOWS}")
                set(args --platform windows -p s_5_0 -O 3)
            endif()
            set(bin "${outdir}/${stem}.${profile}.bin")
            add_custom_command(OUTPUT "${bin}"
                COMMAND ${compiler} -f "${src}" -o "${bin}" --type ${type} ${args}
                        -i "${DUSKWARD_SHADER_INCLUDE}" --varyingdef "${ARG_VARYING}"
                DEPENDS "${src}" "${ARG_VARYING}" ${compiler} ${ARG_DEPENDS}
                COMMENT "Compiling shader ${stem} (${profile})"
                VERBATIM)
            list(APPEND entries "${stem}_${profile}=${bin}")
        endforeach()
    endforeach()
    duskward_embed_files(${target} ${name} ${entries})
    if(DUSKWARD_DX_SHADERS)
        target_compile_definitions(${target} PUBLIC DUSKWARD_HAS_DX_SHADERS=1)
    else()
        target_compile_definitions(${target} PUBLIC DUSKWARD_HAS_DX_SHADERS=0)
    endif()
endfunction()

# duskward_test_program(<folder> [LIBS <targets>...])
# The GoogleTest program <folder>_tests of every *_test.cpp in the calling folder, its tests
# labelled <folder>, and a Google Benchmark program <folder>_bench of every *_bench.cpp there.
function(duskward_test_program folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
    file(GLOB helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    if(tests)
        add_executable(${folder}_tests ${tests} ${helpers})
        target_link_libraries(${folder}_tests PRIVATE ${ARG_LIBS} dw_testkit dw_testkit_main GTest::gmock)
        # Under Wine (a Windows build) the first listing also starts Wine's own processes.
        if(CMAKE_CROSSCOMPILING)
            set(discovery_timeout 120)
        else()
            set(discovery_timeout 5)
        endif()
        gtest_discover_tests(${folder}_tests
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT ${discovery_timeout}
            PROPERTIES LABELS ${folder})
    endif()
    file(GLOB benches CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp")
    if(benches AND DUSKWARD_BENCHMARKS)
        add_executable(${folder}_bench ${benches} ${helpers})
        target_link_libraries(${folder}_bench PRIVATE ${ARG_LIBS} dw_testkit benchmark::benchmark_main)
    endif()
endfunction()
