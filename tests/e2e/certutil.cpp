// Stands in for Windows' certutil.exe, whose Wine version prints nothing:
// `certutil -hashfile FILE SHA256` prints what Windows 10 and later print,
//   SHA256 hash of FILE:
//   <64 lowercase hex digits>
//   CertUtil: -hashfile command completed successfully.
// and exits 0; with KESTRUM_CERTUTIL_FORM=spaced, the hash as older Windows
// prints it, byte pairs apart ("9f 86 d0 ..."), so that a script is tested
// with both. A file it cannot read, or other arguments, print a failure
// and exit with a non-zero status, as certutil does.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

class Sha256 {
 public:
  void Update(const unsigned char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      block_[used_++] = data[i];
      if (used_ == 64) {
        Compress();
        used_ = 0;
      }
    }
    bits_ += static_cast<uint64_t>(size) * 8;
  }

  std::string HexDigest(bool spaced) {
    const uint64_t bits = bits_;
    const unsigned char one = 0x80, zero = 0;
    Update(&one, 1);
    while (used_ != 56) Update(&zero, 1);
    unsigned char length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    Update(length, 8);
    std::string hex;
    for (int i = 0; i < 32; ++i) {
      char pair[4];
      std::snprintf(pair, sizeof pair, "%02x",
                    static_cast<unsigned>((state_[i / 4] >> (24 - 8 * (i % 4))) & 0xff));
      if (spaced && i > 0) hex += ' ';
      hex += pair;
    }
    return hex;
  }

 private:
  static uint32_t Rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

  void Compress() {
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      w[i] = static_cast<uint32_t>(block_[4 * i]) << 24 | static_cast<uint32_t>(block_[4 * i + 1]) << 16 |
             static_cast<uint32_t>(block_[4 * i + 2]) << 8 | block_[4 * i + 3];
    }
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) +
                          k[i] + w[i];
      const uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
  }

  uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  unsigned char block_[64] = {};
  size_t used_ = 0;
  uint64_t bits_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || _stricmp(argv[1], "-hashfile") != 0 || _stricmp(argv[3], "SHA256") != 0) {
    std::printf("CertUtil: -? command FAILED: 0x80070057 (WIN32: 87 ERROR_INVALID_PARAMETER)\n");
    return 87;
  }
  const HANDLE file = ::CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    std::printf("CertUtil: -hashfile command FAILED: 0x%08lx (WIN32: %lu)\n",
                static_cast<unsigned long>(HRESULT_FROM_WIN32(error)),
                static_cast<unsigned long>(error));
    return static_cast<int>(error);
  }
  Sha256 sha;
  unsigned char buffer[65536];
  DWORD got = 0;
  for (;;) {
    if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(file);
      std::printf("CertUtil: -hashfile command FAILED: 0x%08lx (WIN32: %lu)\n",
                  static_cast<unsigned long>(HRESULT_FROM_WIN32(error)),
                  static_cast<unsigned long>(error));
      return static_cast<int>(error);
    }
    if (got == 0) break;
    sha.Update(buffer, got);
  }
  ::CloseHandle(file);
  char form[16];
  const DWORD length = ::GetEnvironmentVariableA("KESTRUM_CERTUTIL_FORM", form, sizeof form);
  const bool spaced = length > 0 && length < sizeof form && std::strcmp(form, "spaced") == 0;
  std::printf("SHA256 hash of %s%s:\n%s\nCertUtil: -hashfile command completed successfully.\n",
              spaced ? "file " : "", argv[2], sha.HexDigest(spaced).c_str());
  return 0;
}
