// tallyleaf-datagen: writes a budget database of a given size.
//
//   tallyleaf-datagen --connection sqlite:/tmp/big.db --units 20000 --rows 1000000
//   tallyleaf-datagen --connection postgresql://u:p@host/db --units 2000 --rows 100000
//   tallyleaf-datagen --connection sqlite:/tmp/demo.db --demo
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "common/untDemoDatabase.h"
#include "platform/ADODB.h"
#include "tools/tallyleaf-datagen/SyntheticDataSet.h"

using namespace Qt::StringLiterals;

namespace {

int Fail(const QString& message)
{
    std::fprintf(stderr, "tallyleaf-datagen: %s\n", qPrintable(message));
    return 1;
}

bool ReadYears(const QString& text, QList<int>& years)
{
    years.clear();
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int year = part.trimmed().toInt(&ok);
        if (!ok || year < 1900 || year > 9999)
            return false;
        years << year;
    }
    return !years.isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Writes a budget database (schema, units, fund natures, budget rows)."_s);
    parser.addHelpOption();
    parser.addOptions({
        {{u"c"_s, u"connection"_s}, u"Connection string: sqlite:PATH or postgresql://USER[:PASS]@HOST[:PORT]/DB."_s, u"text"_s},
        {u"provider"_s, u"Provider text, when the connection string does not imply it."_s, u"text"_s},
        {u"demo"_s, u"Write the demo city's data instead of a synthetic data set."_s},
        {u"units"_s, u"Number of units (default 20000)."_s, u"n"_s, u"20000"_s},
        {u"rows"_s, u"Number of budget rows (default 1000000)."_s, u"n"_s, u"1000000"_s},
        {u"years"_s, u"Data years, comma-separated (default 2023,2024)."_s, u"list"_s, u"2023,2024"_s},
        {u"seed"_s, u"Random seed (default 20240101)."_s, u"n"_s, u"20240101"_s},
        {u"batch"_s, u"Rows per insert statement (default 0: 500 on SQLite, 100 on PostgreSQL)."_s, u"n"_s, u"0"_s},
    });
    parser.process(app);
    if (!parser.isSet(u"connection"_s))
        return Fail(u"--connection is required"_s);

    auto* conn = new TADOConnection(nullptr);
    conn->SetConnectionString(parser.value(u"connection"_s));
    if (parser.isSet(u"provider"_s))
        conn->SetProvider(parser.value(u"provider"_s));
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    if (parser.isSet(u"demo"_s)) {
        QString error;
        status = CreateDemoDatabase(conn, &error) ? 0 : Fail(error);
    } else {
        TSyntheticSize size;
        bool unitsOk = false, rowsOk = false, seedOk = false, batchOk = false;
        size.Units = parser.value(u"units"_s).toInt(&unitsOk);
        size.BudgetRows = parser.value(u"rows"_s).toLongLong(&rowsOk);
        size.Seed = parser.value(u"seed"_s).toULongLong(&seedOk);
        size.RowsPerStatement = parser.value(u"batch"_s).toInt(&batchOk);
        if (!unitsOk || size.Units < 1 || !rowsOk || size.BudgetRows < 0 || !seedOk || !batchOk || size.RowsPerStatement < 0
            || !ReadYears(parser.value(u"years"_s), size.Years)) {
            conn->Free();
            return Fail(u"--units, --rows, --seed, --batch and --years take numbers (--units at least 1)"_s);
        }
        TDemoCatalog catalog;
        QString error;
        if (!TDemoCatalog::Load(catalog, &error)) {
            conn->Free();
            return Fail(error);
        }
        try {
            TSyntheticDataSet data(catalog, size);
            std::fprintf(stderr, "%lld units, %lld budget rows\n", static_cast<long long>(data.Units().size()),
                         static_cast<long long>(size.BudgetRows));
            data.Write(conn, [&](qint64 written) {
                std::fprintf(stderr, "  %lld rows written (%.1f s)\n", static_cast<long long>(written), clock.elapsed() / 1000.0);
            });
        } catch (const std::exception& e) {
            status = Fail(ExceptionMessage(e));
        }
    }
    conn->Free();
    if (status == 0)
        std::fprintf(stderr, "done in %.1f s\n", clock.elapsed() / 1000.0);
    return status;
}
