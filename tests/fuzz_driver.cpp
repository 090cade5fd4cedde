// Runs a fuzz target over mutations of its seeds for a few seconds where
// libFuzzer is not at hand: the same target in a plain loop, repeatable
// (a fixed random seed), under the ASan/UBSan tree's sanitizers.
//   fuzz_config_file [seed folder] [seconds]
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// Bytes and tokens that take a JSON text somewhere else than a bit flip.
const char *const tokens[] = {"{",
                              "}",
                              "[",
                              "]",
                              ",",
                              ":",
                              "\"",
                              "\\",
                              "0",
                              "-1",
                              "0.5",
                              "1e23",
                              "4294967296",
                              "-0",
                              "1.5",
                              "null",
                              "true",
                              "\"\"",
                              "{}",
                              "[]",
                              "\\u0000",
                              "\\ud800",
                              "\\u0065",
                              "\n",
                              "\"channel\": 1,",
                              "\"label\": \"x\",",
                              "\"fields\": [],",
                              "\"state\": \"read\",",
                              "\"words\": [\"FFFF\", \"0000\", \"0001\"],",
                              "\"text\": \"nan\",",
                              "\"format_version\": 2,"};

QByteArray mutate(QByteArray b, std::mt19937 &rng) {
    const auto pick = [&](qsizetype n) { return n > 0 ? qsizetype(rng() % size_t(n)) : 0; };
    const int steps = 1 + int(rng() % 6);
    for (int i = 0; i < steps; ++i) {
        const qsizetype at = pick(b.size() + 1);
        switch (rng() % 5) {
            case 0:
                if (!b.isEmpty()) b[at % b.size()] = char(b[at % b.size()] ^ (1 << (rng() % 8)));
                break;
            case 1:
                b.insert(at, tokens[rng() % std::size(tokens)]);
                break;
            case 2:
                b.remove(at, 1 + pick(64));
                break;
            case 3: {  // a stretch given twice: keys, entries
                const qsizetype from = pick(b.size());
                b.insert(at, b.mid(from, 1 + pick(200)));
                break;
            }
            default: {  // a number replaced
                const qsizetype digit = b.indexOf(QByteArray::number(int(rng() % 10)), at);
                if (digit >= 0) b.replace(digit, 1, tokens[9 + rng() % 8]);
                break;
            }
        }
    }
    return b;
}

}  // namespace

int main(int argc, char **argv) {
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(FLOW_FUZZ_SEEDS);
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    std::vector<QByteArray> corpus;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files)) {
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly)) corpus.push_back(file.readAll());
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "no seeds in %s\n", qPrintable(folder));
        return 1;
    }
    const auto run = [](const QByteArray &b) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()));
    };
    for (const QByteArray &seed : corpus) run(seed);
    std::mt19937 rng(20240501);
    const size_t seeds = corpus.size();
    long runs = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Big inputs take long to parse: most runs go to the small ones.
        size_t pick = rng() % corpus.size();
        if (corpus[pick].size() > 16384 && rng() % 8 != 0) pick = rng() % corpus.size();
        const QByteArray input = mutate(corpus[pick], rng);
        run(input);
        ++runs;
        // Mutants of mutants reach further; the seeds stay.
        if (corpus.size() < seeds + 64)
            corpus.push_back(input);
        else
            corpus[seeds + rng() % 64] = input;
    }
    std::printf("%ld inputs\n", runs);
    return 0;
}
