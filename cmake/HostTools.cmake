# The generators that a Windows build runs while building (embed_files, game_file_table), built
# for the build machine as a project of their own (tools/), with the build machine's compiler.
#
# Sets DUSKWARD_EMBED_TOOL and DUSKWARD_TABLE_TOOL to their paths; commands name them in COMMAND
# and DEPENDS, as a native build names its targets.
include(ExternalProject)

set(_host_tools "${CMAKE_BINARY_DIR}/host-tools")
ExternalProject_Add(host_tools
    SOURCE_DIR "${PROJECT_SOURCE_DIR}/tools"
    BINARY_DIR "${_host_tools}"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS "${_host_tools}/embed_files" "${_host_tools}/game_file_table")

set(DUSKWARD_EMBED_TOOL "${_host_tools}/embed_files")
set(DUSKWARD_TABLE_TOOL "${_host_tools}/game_file_table")
