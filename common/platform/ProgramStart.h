#pragma once
// What a command-line program takes over from the system at its start.

#include <string>
#include <vector>

namespace qv::platform {

// The program's arguments after its name, as UTF-8 (Windows hands them over
// as UTF-16; `argv` there is in the code page of the system).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Lets a console window show the program's UTF-8 output (Windows; elsewhere
// the terminal does already).
void UseUtf8Console();

} // namespace qv::platform
