#pragma once
// Environment variables of the test process, on every system: POSIX has setenv and unsetenv,
// Windows _putenv_s, which also changes the process's own environment block that SDL and child
// processes read. Windows cannot hold a variable with an empty value: setting "" removes it there.
namespace kit {

void setVariable(const char* name, const char* value);
// Sets the variable only when it is not set yet.
void setVariableIfUnset(const char* name, const char* value);
void removeVariable(const char* name);

} // namespace kit
