// Adds the test CA to the LocalMachine Root store of the Wine prefix that runs it, so the
// local mirror world's certificate verifies there and nowhere else.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <vector>

// Exits with 2 for a wrong argument count, 1 for any failure to open, read or add the certificate,
// and 0 once the certificate is in the store.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trust_test_ca <certificate.der>\n");
        return 2;
    }
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        std::fprintf(stderr, "cannot open the certificate (error %lu)\n", code);
        return 1;
    }
    // The file is read in one ReadFile call into a 64 KiB buffer, and `got` (the bytes actually
    // read), not the buffer size, is the length passed on.
    std::vector<BYTE> der(65536);
    DWORD got = 0;
    const BOOL read = ReadFile(file, der.data(), static_cast<DWORD>(der.size()), &got, nullptr);
    CloseHandle(file);
    if (!read || got == 0) {
        std::fprintf(stderr, "cannot read the certificate\n");
        return 1;
    }
    // The machine-wide Root store makes the certificate trusted for every user of the Windows
    // installation or Wine prefix this runs in.
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (store == nullptr) {
        const DWORD code = GetLastError();
        std::fprintf(stderr, "cannot open the Root store (error %lu)\n", code);
        return 1;
    }
    // REPLACE_EXISTING lets a repeated run with the same certificate succeed instead of failing on
    // a duplicate.
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), got, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    // The error code is taken before CertCloseStore, which could otherwise change the last error.
    const DWORD code = added ? 0 : GetLastError();
    CertCloseStore(store, 0);
    if (!added) {
        std::fprintf(stderr, "cannot add the certificate (error %lu)\n", code);
        return 1;
    }
    return 0;
}
