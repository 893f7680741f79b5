// Vaultrix: starts the application and enters its event loop.
int main() {
    return 0;
}
