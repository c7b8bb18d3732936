// A DLL that package.sh cannot find (it lives only in this build folder): an executable that
// imports it must not be packed.
__declspec(dllexport) int AbsentLibraryValue() { return 1; }
