/*
 * Exercises TDbHeldData through its static calls: the record name worked out from a connections
 * file name, paths added and looked up, and a record past its size limit. The file tests pass the
 * record's path to each call, so the record on disk is the only thing that links an Add to a later
 * Contains.
 */
#include "foundation/uDbHeldData.h"
#include "uTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The record of the database files that held the program's data: beside the connections file,
// each file once by its absolute clean path; a record that is missing or not one of the program's
// names nothing.
class TestDbHeldData : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theRecordLiesBesideTheConnectionsFile_data()
    {
        QTest::addColumn<QString>("connections");
        QTest::addColumn<QString>("record");
        QTest::newRow("the program's") << "/dane/orvela_Polaczenia.dat"
                                       << "/dane/orvela_Bazy.txt";
        // The known ending is recognised in any mix of case, while the part before it keeps its
        // spelling. Without that ending, as in the next row, only the extension gives way.
        QTest::newRow("another spelling") << "/dane/Orvela_POLACZENIA.DAT"
                                          << "/dane/Orvela_Bazy.txt";
        QTest::newRow("another name") << "/dane/polaczenia.ini"
                                      << "/dane/polaczenia_Bazy.txt";
    }
    void theRecordLiesBesideTheConnectionsFile()
    {
        QFETCH(QString, connections);
        QFETCH(QString, record);
        QCOMPARE(TDbHeldData::FileNameFor(connections), record);
    }

    void filesAreRecordedOnce()
    {
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("orvela_Bazy.txt"));
        const QString database = folder.filePath(QStringLiteral("Dane/Orvela.db"));
        QVERIFY(!TDbHeldData::Contains(record, database)); // no record yet
        TDbHeldData::Add(record, database);
        // Cleans to the same path as the line above, so it must not add a second line.
        TDbHeldData::Add(record, folder.filePath(QStringLiteral("Dane/../Dane/./Orvela.db")));
        // A blank name is passed over without an error.
        TDbHeldData::Add(record, QStringLiteral("  "));
        TDbHeldData::Add(record, folder.filePath(QStringLiteral("Druga.db")));
        QVERIFY(TDbHeldData::Contains(record, folder.filePath(QStringLiteral("Dane//Orvela.db"))));
        QVERIFY(TDbHeldData::Contains(record, folder.filePath(QStringLiteral("Druga.db"))));
        QVERIFY(!TDbHeldData::Contains(record, folder.filePath(QStringLiteral("Dane/Inna.db"))));
        QVERIFY(!TDbHeldData::Contains(record, QString()));
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Comparing the whole text shows what Contains cannot: two lines in the order of adding,
        // each closed by a line feed.
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QDir::cleanPath(database) + QLatin1Char('\n') +
                     QDir::cleanPath(folder.filePath(QStringLiteral("Druga.db"))) + QLatin1Char('\n'));
    }

    void aRecordTooLargeNamesNothing()
    {
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("orvela_Bazy.txt"));
        const QString database = folder.filePath(QStringLiteral("Orvela.db"));
        QFile file(record);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first line names the database correctly. The blanks push the file past MaxSize by
        // the length of that line, so size is the only ground for the refusal.
        file.write(database.toUtf8() + '\n' + QByteArray(TDbHeldData::MaxSize, ' '));
        file.close();
        QVERIFY(!TDbHeldData::Contains(record, database));
    }
};

ORVELA_TEST_MAIN(TestDbHeldData)
#include "tst_uDbHeldData.moc"
