// A stand-in for libFuzzer's main() in the ordinary build: it feeds the empty input and then every
// file of the folders (or the files) named on the command line to the target's
// LLVMFuzzerTestOneInput, once each, in name order. CTest runs every target this way over its
// seeds, so a target that no longer builds, or a seed that makes it abort, fails the suite without
// clang or a fuzzing run. The data and home folders are a temporary folder of the run's own, as
// scripts/fuzz gives them to a fuzzing run.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize);

namespace {

// A target answers 0, or -1 for an input not worth keeping in a corpus; anything else is
// reserved and counts as a failure, as a crash does.
bool RunOne(const QByteArray& AInput)
{
    const int result =
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(AInput.constData()), size_t(AInput.size()));
    return result == 0 || result == -1;
}

// The files of APath (itself when it is a file), sorted, so every run feeds the same order.
QStringList InputFiles(const QString& APath)
{
    const QFileInfo info(APath);
    if (info.isFile())
        return {APath};
    QStringList files;
    QDirIterator it(APath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    qputenv("HOME", work.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (work.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (work.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("ORVELA_DATA_DIR", (work.path() + QStringLiteral("/data/orvela")).toLocal8Bit());

    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (!QFileInfo::exists(path)) {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 2;
        }
        files << InputFiles(path);
    }
    if (!RunOne(QByteArray())) {
        std::fprintf(stderr, "the empty input was rejected\n");
        return 1;
    }
    for (const QString& name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: cannot be read\n", qPrintable(name));
            return 2;
        }
        std::fprintf(stderr, "%s\n", qPrintable(QDir::toNativeSeparators(name)));
        if (!RunOne(file.readAll())) {
            std::fprintf(stderr, "%s: rejected\n", qPrintable(name));
            return 1;
        }
    }
    std::fprintf(stderr, "%lld inputs ran\n", static_cast<long long>(files.size()) + 1);
    return 0;
}
