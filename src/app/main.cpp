#include <cstdio>

int main(int, char**) {
    std::fputs(
        "Quillark: the desktop interface is not built yet; this build holds the clip store, "
        "capture, search and the semantic index as libraries with their tests.\n",
        stdout);
    return 0;
}
