// Stands in for the other programs of the uv release archive (uvx.exe, uvw.exe); the
// launcher never runs them.
int main() { return 0; }
