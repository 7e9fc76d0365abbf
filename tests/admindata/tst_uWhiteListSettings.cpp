/*
 * Checks the white list settings at three levels: the folder's text alone, the values stored in
 * the parameters database, and the folder on disk. Each level applies the text rules, so a
 * relative path is refused with the same message whether it is checked, saved or validated. The
 * text and disk checks return a flag with a message, while saving reports a refusal by an
 * exception. The tests use a parameters database and a temporary folder of their own, so they
 * don't depend on one another.
 */
#include "uTestSupport.h"

#include "admindata/uWhiteListSettings.h"
#include "uParametersDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TestWhiteListSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folderText_data()
    {
        // An empty message in a row means that the folder is accepted.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        const QString fullPath =
            QStringLiteral("Podaj pełną ścieżkę katalogu danych białej listy (np. /mnt/Varno/BialaLista, "
                           "\\\\SERWER\\Varno\\BialaLista lub D:\\Varno\\BialaLista).");
        QTest::newRow("empty: a local folder on each computer") << "   "
                                                                << "";
        // The slash and 239 letters make exactly 240 characters, the longest accepted path; the
        // next row adds one letter and is refused.
        QTest::newRow("240 characters") << QLatin1Char('/') + QString(239, QLatin1Char('a')) << "";
        QTest::newRow("241 characters") << QLatin1Char('/') + QString(240, QLatin1Char('a'))
                                        << "Katalog danych białej listy może mieć najwyżej 240 znaków.";
        // The raw text has 244 characters: two blanks, 240 of path, a tab and a blank. It passes
        // because the ends are trimmed before the length is measured.
        QTest::newRow("blanks around are not counted")
            << QStringLiteral("  /") + QString(239, QLatin1Char('a')) + QStringLiteral("\t ") << "";
        QTest::newRow("relative") << "BialaLista" << fullPath;
        QTest::newRow("share") << "\\\\SERWER\\Varno\\BialaLista"
                               << "";
        QTest::newRow("drive") << "D:\\Varno\\BialaLista"
                               << "";
        // On Windows "D:Varno" is relative to the current folder of drive D, so a drive letter
        // alone doesn't make a full path.
        QTest::newRow("drive without a backslash") << "D:Varno" << fullPath;
        QTest::newRow("this computer") << "/mnt/Varno/BialaLista"
                                       << "";
        QTest::newRow("wildcard") << "/mnt/Varno/*"
                                  << "Katalog danych białej listy zawiera niedozwolone znaki.";
        QTest::newRow("question mark") << "D:\\Varno?"
                                       << "Katalog danych białej listy zawiera niedozwolone znaki.";
        // Trimming removes line breaks only at the ends; one in the middle stays and counts as a
        // forbidden character.
        QTest::newRow("line break inside") << "/mnt/a\nb"
                                           << "Katalog danych białej listy zawiera niedozwolone znaki.";
    }
    void folderText()
    {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        TWhiteListSettings settings;
        settings.DataDirectory = folder;
        QString found;
        // The flag and the message must agree: true with an empty text, false with the expected
        // one.
        QCOMPARE(CheckWhiteListDirectory(settings, found), message.isEmpty());
        QCOMPARE(found, message);
    }

    // Defaults without rows, the folder trimmed, a flag other than "1" or "0" read as its default,
    // and an invalid folder refused before anything is written.
    void loadAndSave()
    {
        // The steps below build on one another: later checks rely on the rows that the first save
        // wrote, so their order matters.
        TParametersDatabase db;
        TWhiteListSettings settings = LoadWhiteListSettings(db.Parameters.get());
        QVERIFY(settings.DataDirectory.isEmpty());
        QVERIFY(settings.AutoDownload);
        // Loading accepts null and gives the defaults, whereas saving to null, at the end of this
        // test, throws.
        settings = LoadWhiteListSettings(nullptr);
        QVERIFY(settings.AutoDownload);

        settings.DataDirectory = QStringLiteral("  /mnt/Varno/BialaLista ");
        settings.AutoDownload = false;
        SaveWhiteListSettings(db.Parameters.get(), settings);
        QCOMPARE(db.Rows(QStringLiteral("biala_lista")),
                 (QStringList{QStringLiteral("biala_lista_katalog=/mnt/Varno/BialaLista"),
                              QStringLiteral("biala_lista_pobieranie_automatyczne=0")}));
        QVERIFY(!LoadWhiteListSettings(db.Parameters.get()).AutoDownload);
        // Written directly, past SaveWhiteListSettings, to get a value that saving a bool wouldn't
        // produce. The flag was stored as 0 just before, so reading true shows the default at work
        // and not the earlier value.
        db.Parameters->SetString(QStringLiteral("biala_lista_pobieranie_automatyczne"),
                                 QStringLiteral("tak"));
        QVERIFY(LoadWhiteListSettings(db.Parameters.get()).AutoDownload);

        settings.DataDirectory = QStringLiteral("BialaLista");
        QVERIFY(ExceptionMessage([&] {
                    SaveWhiteListSettings(db.Parameters.get(), settings);
                }).startsWith(QStringLiteral("Podaj pełną ścieżkę")));
        // The folder from the first save must still be there after the refused one.
        QCOMPARE(LoadWhiteListSettings(db.Parameters.get()).DataDirectory,
                 QStringLiteral("/mnt/Varno/BialaLista"));
        // The settings still hold the relative folder, yet the message is about the parameters, so
        // their absence is checked before the folder.
        QCOMPARE(ExceptionMessage([&] { SaveWhiteListSettings(nullptr, settings); }),
                 QStringLiteral("Ustawienia białej listy: brak parametrów programu."));
    }

    // The check before saving creates the folder, leaves nothing in it, and names the folder and
    // the system's reason when it cannot.
    void folderOnDisk()
    {
        QTemporaryDir root;
        QString message;
        // Blank text names no shared folder, so there is nothing to create and the check succeeds.
        QVERIFY(ValidateWhiteListDirectory(QStringLiteral("  "), message));
        QVERIFY(message.isEmpty());

        // The parent "wspolny" doesn't exist either, so the check has to create the whole path,
        // after trimming the leading blank.
        const QString folder = root.filePath(QStringLiteral("wspolny/BialaLista"));
        QVERIFY(ValidateWhiteListDirectory(QStringLiteral(" ") + folder, message));
        QVERIFY(QDir(folder).exists());
        // Hidden entries are listed too, so a leftover trial file whose name starts with a dot
        // would also be found.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());

        // A file where a folder should be: no user, root included, can make a folder below it.
        QFile file(root.filePath(QStringLiteral("plik")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString blocked = root.filePath(QStringLiteral("plik/BialaLista"));
        QVERIFY(!ValidateWhiteListDirectory(blocked, message));
        const QString prefix = QStringLiteral("Katalog danych białej listy ") + blocked +
                               QStringLiteral(" jest niedostępny z tego komputera: ");
        // The size comparison requires some text after the prefix, so a message without the
        // system's reason fails.
        QVERIFY2(message.startsWith(prefix) && message.size() > prefix.size(), qPrintable(message));

        // A folder of another system is not tried here (it would be made beside the program).
        QVERIFY(!ValidateWhiteListDirectory(QStringLiteral("D:\\Varno\\BialaLista"), message));
        QVERIFY(message.startsWith(QStringLiteral("Katalog danych białej listy D:\\Varno\\BialaLista jest "
                                                  "niedostępny z tego komputera: ")));
        // Where the backslash is an ordinary character, this whole text would be one file name in
        // the current folder.
        QVERIFY(!QFileInfo::exists(QStringLiteral("D:\\Varno\\BialaLista")));
        // The text rules come before the disk: the message asks for a full path and doesn't call
        // the folder unavailable.
        QVERIFY(!ValidateWhiteListDirectory(QStringLiteral("BialaLista"), message));
        QVERIFY(message.startsWith(QStringLiteral("Podaj pełną ścieżkę")));
    }
};

ORVELA_TEST_MAIN(TestWhiteListSettings)
#include "tst_uWhiteListSettings.moc"
