// The budget schema and the demo city's data on every back end: the conventions the
// windows rely on, the coverage the report needs, and identical rows everywhere.
#include "common/untDemoDatabase.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

#include "common/untDataBase.h"
#include "tests/support/DbTestSupport.h"

using namespace Qt::StringLiterals;

namespace {

TDemoCatalog LoadCatalog()
{
    TDemoCatalog catalog;
    QString error;
    EXPECT_TRUE(TDemoCatalog::Load(catalog, &error)) << error.toStdString();
    return catalog;
}

// ---------------------------------------------------------------- the lists themselves

TEST(DemoCatalogTest, UnitTreeFollowsTheCodes)
{
    const TDemoCatalog catalog = LoadCatalog();
    ASSERT_GE(catalog.Units.size(), 200);
    QSet<QString> codes;
    for (const TDemoUnit& u : catalog.Units)
        codes.insert(u.Eid);
    EXPECT_EQ(codes.size(), catalog.Units.size()) << "codes are unique";
    int maxClass = 0;
    for (const TDemoUnit& u : catalog.Units) {
        ASSERT_EQ(u.Eid.size() % 3, 0) << u.Eid.toStdString();
        EXPECT_EQ(u.Class, u.Eid.size() / 3) << u.Eid.toStdString();
        if (u.Class > 1) {
            EXPECT_TRUE(codes.contains(u.Peid)) << "parent of " << u.Eid.toStdString();
        }
        const bool hasChild = std::any_of(catalog.Units.cbegin(), catalog.Units.cend(),
                                          [&](const TDemoUnit& o) { return o.Peid == u.Eid; });
        EXPECT_EQ(u.Leaf, !hasChild) << u.Eid.toStdString();
        EXPECT_FALSE(u.Area.isEmpty()) << u.Eid.toStdString();
        maxClass = std::max(maxClass, u.Class);
    }
    EXPECT_GE(maxClass, 4);
}

TEST(DemoCatalogTest, GeneratedRowsAreTheSameEveryTime)
{
    const TDemoCatalog catalog = LoadCatalog();
    const QList<TBudgetRow> a = DemoBudgetRows(catalog);
    const QList<TBudgetRow> b = DemoBudgetRows(catalog);
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i)
        ASSERT_EQ(BudgetLiterals(a.at(i)), BudgetLiterals(b.at(i))) << i;
}

TEST(DemoCatalogTest, MoneyLiteralsKeepTwoDecimals)
{
    EXPECT_EQ(MoneyLiteral(0), u"0.00"_s);
    EXPECT_EQ(MoneyLiteral(5), u"0.05"_s);
    EXPECT_EQ(MoneyLiteral(123456), u"1234.56"_s);
    EXPECT_EQ(MoneyLiteral(-250), u"-2.50"_s);
}

TEST(DemoCatalogTest, ScriptSplitsAtLineEndSemicolons)
{
    const QStringList s = SplitSqlScript(u"-- note\ncreate table a (x int);\n\ncreate view v as\nselect x\n  from a;\nselect 1"_s);
    EXPECT_EQ(s, (QStringList{u"create table a (x int)"_s, u"create view v as\nselect x\n  from a"_s, u"select 1"_s}));
}

// ---------------------------------------------------------------- on the databases

class DemoDatabaseTest : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        db = std::make_unique<dbtest::ScratchDatabase>(GetParam());
        DBTEST_REQUIRE_READY(*db);
        conn = new TAdoConn(nullptr);
        conn->SetConnectionString(db->ConnectionString());
        conn->SetProvider(db->Provider());
        QString error;
        ASSERT_TRUE(CreateDemoDatabase(conn, &error)) << error.toStdString();
    }
    void TearDown() override
    {
        TComponent::FreeAndNil(conn);
        db.reset();
    }
    QString Value(const QString& sql)
    {
        IARQueryPtr q = OpenQuery(conn, sql);
        return q->Query()->Fields()->Field(0)->AsString();
    }
    int Count(const QString& sql) { return Value(u"select count(*) from "_s + sql).toInt(); }

    std::unique_ptr<dbtest::ScratchDatabase> db;
    TAdoConn* conn = nullptr;
};

TEST_P(DemoDatabaseTest, UnitsFollowTheTreeConventions)
{
    EXPECT_GE(Count(u"pubdept"_s), 200);
    EXPECT_GE(Value(u"select max(class) from pubdept"_s).toInt(), 4);
    EXPECT_EQ(Count(u"pubdept where class <> "_s + conn->LengthFunction(u"eid"_s) + u"/3"_s), 0);
    // leafflag '0' marks a leaf, '1' a unit with units below it.
    EXPECT_EQ(Count(u"pubdept d where leafflag = '0' and exists (select 1 from pubdept c where c.peid = d.eid)"_s), 0);
    EXPECT_EQ(Count(u"pubdept d where leafflag = '1' and not exists (select 1 from pubdept c where c.peid = d.eid)"_s), 0);
    EXPECT_EQ(Count(u"pubdept where class = 1 and peid <> ''"_s), 0);
    EXPECT_EQ(Count(u"pubdept d where class > 1 and not exists (select 1 from pubdept p where p.eid = d.peid)"_s), 0);
    EXPECT_GT(Count(u"pubdept where class = 2 and eid like '%001'"_s), 20) << "departments with their own body";
    EXPECT_GT(Count(u"pubdept where class = 1 and leafflag = '0'"_s), 0) << "three-character units without units below";
    EXPECT_GT(Count(u"pubdept where specialaccount = '是'"_s), 0);
    EXPECT_GT(Count(u"pubdept where replaceflag <> '0'"_s), 0);
    EXPECT_GT(Count(u"pubdept where useflag <> '0'"_s), 0);
    EXPECT_EQ(Value(u"select ename from pubdept where eid = '107'"_s), u"市教育局"_s);
}

TEST_P(DemoDatabaseTest, FundNaturesAndBudgetRowsCoverTheReport)
{
    for (const auto& [mid, name] : {std::pair{u"11"_s, u"一般预算资金"_s}, std::pair{u"12"_s, u"政府性基金"_s},
                                    std::pair{u"21"_s, u"财政专户管理资金"_s}, std::pair{u"31"_s, u"国有资本经营预算资金"_s}}) {
        EXPECT_EQ(Value(u"select mname from pubmoneykind where mid = '"_s + mid + u"' and leafflag = '0'"_s), name);
        EXPECT_GT(Count(u"busibudget where status = '1' and mid = '"_s + mid + u"'"_s), 0) << mid.toStdString();
    }
    EXPECT_GT(Count(u"pubmoneykind where leafflag = '1'"_s), 0);
    EXPECT_GE(Count(u"(select distinct datayear from busibudget) t"_s), 2);
    for (const QString& type : {u"0"_s, u"1"_s, u"2"_s})
        EXPECT_GT(Count(u"busibudget where status = '1' and BType = '"_s + type + u"'"_s), 0) << type.toStdString();
    for (const QString& bkid : {u"21"_s, u"22"_s})
        for (const QString& ipid : {u"11"_s, u"17"_s, u"12"_s, u"18"_s, u"22"_s, u"19"_s})
            EXPECT_GT(Count(u"busibudget where status = '1' and bkid = '"_s + bkid + u"' and ipid = '"_s + ipid + u"'"_s), 0)
                << bkid.toStdString() << "/" << ipid.toStdString();
    EXPECT_GT(Count(u"busibudget where bkid not in ('21','22') or ipid not in ('11','17','12','18','22','19')"_s), 0);
    EXPECT_GT(Count(u"busibudget where status <> '1'"_s), 0);
    EXPECT_GT(Count(u"busibudget where BudgMoney < 0"_s), 0);
    EXPECT_GT(Count(u"busibudget where issecret = '0'"_s), 0);
    EXPECT_GT(Count(u"busibudget where issecret = '1'"_s), 0);
    EXPECT_EQ(Count(u"busibudget where "_s + conn->LengthFunction(u"bid"_s) + u" <> 7"_s), 0);
    EXPECT_GT(Count(u"vwbudget where "_s + conn->LengthFunction(u"eid"_s) + u" = 3"_s), 0)
        << "three-character units have budget rows";
    EXPECT_EQ(Count(u"busibudget b where not exists (select 1 from pubdept d where d.eid = b.eid)"_s), 0);
    EXPECT_EQ(Count(u"vwbudget"_s), Count(u"busibudget"_s));
}

TEST_P(DemoDatabaseTest, RowsAreExactlyTheGeneratedOnes)
{
    const TDemoCatalog catalog = LoadCatalog();
    const QList<TBudgetRow> expected = DemoBudgetRows(catalog);
    IARQueryPtr q = OpenQuery(conn, u"select "_s + QString::fromLatin1(BusiBudgetColumns) + u" from busibudget order by id"_s);
    TARQuery* query = q->Query();
    ASSERT_EQ(query->RecordCount(), expected.size());
    for (const TBudgetRow& row : expected) {
        ASSERT_FALSE(query->Eof());
        QStringList actual;
        for (int i = 0; i < query->FieldCount(); ++i)
            actual << query->Fields()->Field(i)->AsString();
        const qint64 cents = qRound64(query->FieldByName(u"BudgMoney"_s)->AsFloat() * 100);
        EXPECT_EQ(cents, row.Cents) << row.Id;
        actual.removeLast();
        QStringList wanted{QString::number(row.Id), QString::number(row.DataYear), row.Eid, row.Status, row.BType, row.Mid,
                           row.Bid, row.BName, row.Iid, row.IName, row.IsSecret, row.BkId, row.IpId};
        ASSERT_EQ(actual, wanted) << row.Id;
        query->Next();
    }
}

TEST_P(DemoDatabaseTest, WindowQueriesFindTheirRows)
{
    // The fund list of a department for the current year, as the print window asks for it.
    const QString cond = u" where datayear=2024   and eid like '107%'    and status='1'    and  BType='1' "_s;
    IARQueryPtr funds = OpenQuery(
        conn, u"select mid as id,mname as name from pubmoneykind where leafflag='0'  and mid in (select distinct mid from busibudget "_s
                  + cond + u") order by mid"_s);
    EXPECT_GE(funds->Query()->RecordCount(), 2);
    EXPECT_EQ(funds->Query()->FieldByName(u"name"_s)->AsString(), u"一般预算资金"_s);
    // The deepest level with units below it reaches the four-level branch.
    EXPECT_EQ(Value(u"select max(class) as class from pubdept where eid like '107%'  and leafflag='1' "_s), u"3"_s);
    // The unit tree below a department's parent code, without replaced or retired units.
    const int tree = Count(u"pubdept where replaceflag='0' and useflag='0' and eid like '107%'"_s);
    EXPECT_EQ(tree, Count(u"pubdept where eid like '107%'"_s) - 1);
}

TEST_P(DemoDatabaseTest, CreatingAgainReplacesTheData)
{
    const int rows = Count(u"busibudget"_s);
    conn->Execute(u"delete from pubdept where eid like '107%'"_s);
    QString error;
    ASSERT_TRUE(CreateDemoDatabase(conn, &error)) << error.toStdString();
    EXPECT_EQ(Count(u"busibudget"_s), rows);
    EXPECT_GT(Count(u"pubdept where eid like '107%'"_s), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, DemoDatabaseTest, ::testing::Values(u"sqlite"_s, u"postgresql"_s, u"odbc-sqlite"_s),
                         dbtest::BackendName);

// ---------------------------------------------------------------- failures

TEST(DemoDatabaseFailureTest, UnreachableServerNamesTheConnection)
{
    QString error;
    EXPECT_FALSE(CreateDemoDatabase(u"postgresql://fin:secret@127.0.0.1:1/budget"_s, &error));
    EXPECT_TRUE(error.contains(u"127.0.0.1:1"_s)) << error.toStdString();
    EXPECT_FALSE(error.contains(u"secret"_s));
}

TEST(DemoDatabaseFailureTest, UnsupportedDialectIsRefusedAndNothingIsWritten)
{
    dbtest::ScratchDatabase scratch(u"sqlite"_s);
    auto* conn = new TAdoConn(nullptr);
    conn->SetConnectionString(scratch.ConnectionString());
    conn->SetProvider(u"SQLOLEDB.1"_s);
    QString error;
    EXPECT_FALSE(CreateDemoDatabase(conn, &error));
    EXPECT_TRUE(error.contains(u"SQL Server"_s)) << error.toStdString();
    conn->SetProvider(u"SQLite"_s);
    IARQueryPtr q;
    EXPECT_THROW(q = OpenQuery(conn, u"select * from pubdept"_s), EADOError);
    conn->Free();
}

} // namespace
