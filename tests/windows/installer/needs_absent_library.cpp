// Imports absent_library.dll, which package.sh cannot find: packing it must fail.
__declspec(dllimport) int AbsentLibraryValue();

int main() { return AbsentLibraryValue() == 1 ? 0 : 1; }
