// Checking an update's signature: the delivered single file (the program as an update
// carries it), signed with a fresh key, verified from disk as the update does, and the bare
// hash for comparison.
//   signature_benchmark PROGRAM_FILE
#include "net/code_signature.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <sodium.h>
#include <string>
#include <vector>

namespace {

// Set in main before the benchmarks run: verify_program needs both, while sha512_alone only takes
// the file's size from the path.
std::string signed_copy;
net::PublicKey public_key{};

void verify_program(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(net::verify_program_file(signed_copy, public_key));
    // Bytes are passes times the whole file's size, so 20 passes over a 50 MB file count as 1 GB;
    // sha512_alone counts the same way, which makes the two rates comparable.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(signed_copy)));
}
BENCHMARK(verify_program)->Unit(benchmark::kMillisecond);

void sha512_alone(benchmark::State& state) {
    // Filled before the timed loop and as long as the signed copy. The constant content does not
    // matter, since SHA-512's work depends on length alone.
    std::vector<unsigned char> bytes(std::filesystem::file_size(signed_copy), 0x5A);
    unsigned char digest[crypto_hash_sha512_BYTES];
    for (auto _ : state)
        crypto_hash_sha512(digest, bytes.data(), bytes.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(sha512_alone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Takes the --benchmark_ options out of argv, so it has to run before argc is compared with 2.
    benchmark::Initialize(&argc, argv);
    if (argc != 2 || sodium_init() < 0) {
        std::fprintf(stderr, "usage: signature_benchmark PROGRAM_FILE\n");
        return 2;
    }
    net::SecretKey secret_key{};
    crypto_sign_keypair(public_key.data(), secret_key.data());
    // Signing works on a copy, so PROGRAM_FILE is only read; a copy left by an earlier run is
    // overwritten.
    signed_copy = (std::filesystem::temp_directory_path() / "lanmei-signature-benchmark").string();
    std::filesystem::copy_file(argv[1], signed_copy,
                               std::filesystem::copy_options::overwrite_existing);
    if (!net::sign_program_file(signed_copy, secret_key)) {
        std::fprintf(stderr, "signature_benchmark: %s has no signature section\n", argv[1]);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove(signed_copy);
    return 0;
}
