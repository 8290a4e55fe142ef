// The "Def" access: the connection from the host's registry, OpenDefQuery's contract,
// and the login-unit tests, on SQLite and PostgreSQL.
#include "plugin/untDefConnection.h"

#include <gtest/gtest.h>
#include <memory>

#include "common/PlugInGlobals.h"
#include "tests/support/DbTestSupport.h"

using namespace Qt::StringLiterals;

namespace {

class TestLoginUnit : public TLoginUnit {
public:
    TLoginItem* GetValue(int position) override { return position == 0 ? &Code : nullptr; }
    TLoginItem Code;
};

// The host's side: a registry with "Def" on a scratch database, and the environment.
class HostEnvironment {
public:
    explicit HostEnvironment(const QString& connectionString)
    {
        Manager = new TDbManager(nullptr);
        Def = Manager->CreateConnection(nullptr);
        Def->SetConnectionString(connectionString);
        Manager->AddConnection(Def, u"Def"_s);
        Env.Year = 2024;
        Env.DbManager = Manager;
        Env.HostOptions = &Options;
        Env.LoginUnit = &Login;
        Context.PubVariable = &Env;
        SetPlugInContext(&Context);
    }
    ~HostEnvironment()
    {
        SetPlugInContext(nullptr);
        Manager->FreeConnections();
        Manager->Free();
    }
    void SetLogin(const QVariant& code, const QString& deptMode)
    {
        Login.Code.Value = code;
        Options.DeptMode = deptMode;
    }

    TDbManager* Manager = nullptr;
    TAdoConn* Def = nullptr;
    THostOptions Options;
    TestLoginUnit Login;
    TPubVariable Env;
    TPlugInContext Context;
};

class DefConnectionTest : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        db = std::make_unique<dbtest::ScratchDatabase>(GetParam());
        DBTEST_REQUIRE_READY(*db);
        host = std::make_unique<HostEnvironment>(db->ConnectionString());
        TAdoConn* conn = host->Def;
        conn->Execute(u"create table pubdept (eid varchar(30), peid varchar(30), ename varchar(100))"_s);
        for (const char* row : {"'101','','市教育局'", "'101001','101','市教育局本级'", "'101002','101','市第一中学'",
                                "'102','','市财政局'", "'102001','102','市财政局本级'", "'103','','市档案馆'",
                                "'104','','市卫生健康委员会'", "'104001','104','市卫生健康委员会本级'",
                                "'104001002','104001','市疾病预防控制中心'"})
            conn->Execute(u"insert into pubdept values ("_s + QString::fromUtf8(row) + u")"_s);
        conn->Close();
    }
    void TearDown() override
    {
        host.reset();
        db.reset();
    }
    std::unique_ptr<dbtest::ScratchDatabase> db;
    std::unique_ptr<HostEnvironment> host;
};

TEST_P(DefConnectionTest, DefIsTheRegisteredConnectionEveryTime)
{
    EXPECT_EQ(GetDefConnection(), host->Def);
    EXPECT_EQ(GetDefConnection(), host->Def);
    EXPECT_EQ(host->Manager->Connections()->Count(), 1);
    EXPECT_FALSE(host->Def->Connected()) << "taking Def opens nothing";
}

TEST_P(DefConnectionTest, OpenDefQueryHandsBackAnOpenQuery)
{
    IARQueryPtr q;
    ASSERT_TRUE(OpenDefQuery(u"select eid, ename from pubdept where eid like '101%' order by eid"_s, q));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->Query()->RecordCount(), 3);
    EXPECT_EQ(q->Query()->FieldByName(u"ename"_s)->AsString(), u"市教育局"_s);
    EXPECT_EQ(LastDefQueryError(), QString());
}

TEST_P(DefConnectionTest, RejectedStatementLeavesTheCallersReferenceUntouched)
{
    IARQueryPtr q;
    ASSERT_TRUE(OpenDefQuery(u"select eid from pubdept order by eid"_s, q));
    TARQuery* previous = q->Query();
    for (const QString& bad : {u"select eid from pubdept where"_s, u"select * from vwbudget"_s, u""_s}) {
        EXPECT_FALSE(OpenDefQuery(bad, q)) << bad.toStdString();
        ASSERT_TRUE(q);
        EXPECT_EQ(q->Query(), previous);
        EXPECT_EQ(previous->RefCount(), 1);
        EXPECT_TRUE(previous->Active());
        EXPECT_EQ(previous->RecordCount(), 9);
        EXPECT_TRUE(LastDefQueryError().contains(host->Def->DisplayName())) << LastDefQueryError().toStdString();
    }
    IARQueryPtr empty;
    EXPECT_FALSE(OpenDefQuery(u"select nothing from nowhere"_s, empty));
    EXPECT_FALSE(empty);
}

TEST_P(DefConnectionTest, NoRowsIsSuccessAndFailureIsTold)
{
    IARQueryPtr q;
    EXPECT_FALSE(OpenDefQuery(u"select * from busibudget"_s, q));
    EXPECT_FALSE(LastDefQueryError().isEmpty());
    ASSERT_TRUE(OpenDefQuery(u"select * from pubdept where eid = 'none'"_s, q));
    EXPECT_EQ(q->Query()->RecordCount(), 0);
    EXPECT_TRUE(LastDefQueryError().isEmpty());
}

struct BranchCase {
    const char* code;   // nullptr: Null login value
    const char* deptMode;
    bool dept;
    bool small;
};

TEST_P(DefConnectionTest, DeptLoginAndSmallBranch)
{
    const BranchCase cases[] = {
        {"101001", "1", true, false},      // department: no query at all
        {"101001", "", false, false},      // counts 101, 101001, 101002
        {"101001", "0", false, false},
        {"102001", "", false, true},       // 102, 102001
        {"102001", "2", false, true},
        {"101002", "1", false, false},     // not ending in 001
        {"104001002", "1", false, true},   // nine characters: never a department; 104001, 104001002
        {"103", "1", false, false},        // three characters: every row of pubdept
        {"", "1", false, false},
        {nullptr, "1", false, false},
        {"1'2001", "", false, true},       // a quote in the code is a literal quote: no row, no failure
    };
    for (const BranchCase& c : cases) {
        host->SetLogin(c.code ? QVariant(QString::fromUtf8(c.code)) : QVariant(), QString::fromUtf8(c.deptMode));
        const std::string label = std::string(c.code ? c.code : "(null)") + " mode " + c.deptMode;
        EXPECT_EQ(IsDeptLogin(), c.dept) << label;
        EXPECT_EQ(IsSmallBranch(), c.small) << label;
        EXPECT_EQ(LastDefQueryError(), QString()) << label;
    }
}

TEST_P(DefConnectionTest, DepartmentLoginRunsNoQuery)
{
    IARQueryPtr q;
    ASSERT_TRUE(OpenDefQuery(u"select 1 as one from pubdept"_s, q));
    host->Def->SetConnectionString(u"postgresql://nobody:secret@127.0.0.1:1/none"_s);
    host->SetLogin(u"101001"_s, u"1"_s);
    EXPECT_FALSE(IsSmallBranch());
    EXPECT_EQ(LastDefQueryError(), QString()) << "a query was tried";
    host->SetLogin(u"101001"_s, u""_s);
    EXPECT_FALSE(IsSmallBranch()) << "a failing count is no small branch";
    EXPECT_TRUE(LastDefQueryError().contains(u"127.0.0.1:1"_s));
    EXPECT_FALSE(LastDefQueryError().contains(u"secret"_s));
}

TEST_P(DefConnectionTest, WithoutLoginUnitBothTestsAreFalse)
{
    host->Env.LoginUnit = nullptr;
    host->Options.DeptMode = u"1"_s;
    EXPECT_FALSE(IsDeptLogin());
    EXPECT_FALSE(IsSmallBranch());
    EXPECT_EQ(LoginUnitCode(), QString());
}

TEST_P(DefConnectionTest, ARegistryWithoutDefMakesOneFromItsSettings)
{
    TAdoConn* def = host->Def;
    def->Free();
    ASSERT_EQ(host->Manager->Connections()->Count(), 0);
    host->Manager->SetConnectionString(db->ConnectionString());
    IARQueryPtr q;
    ASSERT_TRUE(OpenDefQuery(u"select eid from pubdept"_s, q));
    EXPECT_EQ(q->Query()->RecordCount(), 9);
    EXPECT_EQ(host->Manager->IndexOfConnection(u"Def"_s), 0);
    host->Def = GetDefConnection();
}

INSTANTIATE_TEST_SUITE_P(Backends, DefConnectionTest, ::testing::ValuesIn(dbtest::SqlBackends()), dbtest::BackendName);

TEST(DefConnectionWithoutHostTest, EverythingIsFalseAndNothingCrashes)
{
    SetPlugInContext(nullptr);
    EXPECT_EQ(GetDefConnection(), nullptr);
    IARQueryPtr q;
    EXPECT_FALSE(OpenDefQuery(u"select 1"_s, q));
    EXPECT_FALSE(q);
    EXPECT_FALSE(LastDefQueryError().isEmpty());
    EXPECT_FALSE(IsDeptLogin());
    EXPECT_FALSE(IsSmallBranch());
}

TEST(DefConnectionWithoutHostTest, RegistryWithoutUsableSettingsGivesFalse)
{
    HostEnvironment host(u""_s);
    IARQueryPtr q;
    EXPECT_FALSE(OpenDefQuery(u"select 1"_s, q));
    EXPECT_FALSE(LastDefQueryError().isEmpty());
}

struct RightCase {
    const char* text;
    int n;
    const char* expected;
};

TEST(RightTextTest, LastCharacters)
{
    const RightCase cases[] = {{"101001", 3, "001"}, {"", 3, ""}, {"12", 3, "12"}, {"abc", 3, "abc"},
                               {"101001002", 6, "001002"}, {"abc", 0, ""}, {"市教育局", 2, "育局"}};
    for (const RightCase& c : cases)
        EXPECT_EQ(RightText(QString::fromUtf8(c.text), c.n), QString::fromUtf8(c.expected)) << c.text << " " << c.n;
}

} // namespace
