# Writes a C++ source that holds a text file's bytes as brelvana::playerSource.
#   cmake -DINPUT=<file> -DOUTPUT=<source.cpp> -P cmake/embed_player.cmake
cmake_minimum_required(VERSION 3.22)

file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.new" "// Made by cmake/embed_player.cmake from ${INPUT}: do not edit.

#include \"catalogue/player_source.h\"

namespace brelvana
{

namespace
{
    const unsigned char playerBytes[] = { ${bytes}0 };
}

const std::string_view playerSource { reinterpret_cast<const char*> (playerBytes), sizeof (playerBytes) - 1 };

} // namespace brelvana
")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
