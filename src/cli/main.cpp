// The entry. On Windows the arguments are taken as UTF-16 and handed on as
// WTF-8, so that no name goes through the ANSI code page; elsewhere they are
// bytes and go on as they are.
#include "run.h"

#ifdef _WIN32
#include <string>
#include <vector>

#include "windows_names.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> names;
    for (int i = 0; i < argc; ++i) {
        std::u16string units;
        for (const wchar_t* p = argv[i]; *p != L'\0'; ++p) units += static_cast<char16_t>(*p);
        names.push_back(quorvel::wtf8_from_utf16(units));
    }
    std::vector<char*> pointers;
    for (std::string& name : names) pointers.push_back(name.data());
    pointers.push_back(nullptr);
    return quorvel::run_tool(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return quorvel::run_tool(argc, argv); }
#endif
