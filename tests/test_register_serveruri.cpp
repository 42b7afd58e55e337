// The team's server's address: a libpq URI taken apart by libpq's rules, TLS for a host that is
// not local, and a password refused for saving.
#include <QtTest>

#include "register/serveruri.h"

class TestRegisterServerUri : public QObject {
    Q_OBJECT
  private slots:
    void serverUri_data();
    void serverUri();
};

void TestRegisterServerUri::serverUri_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("keywords");  // "key=value" in order, or "!" for refused
    QTest::addColumn<bool>("saveable");
    QTest::newRow("socket folder")
        << "postgresql:///site?host=/run/pg&user=tech"
        << "connect_timeout=10 dbname=site host=/run/pg user=tech" << true;
    QTest::newRow("remote host gets TLS")
        << "postgresql://tech@db.example.com:6543/site"
        << "connect_timeout=10 dbname=site host=db.example.com port=6543 sslmode=require "
           "tcp_user_timeout=60000 user=tech"
        << true;
    QTest::newRow("its own sslmode stands")
        << "postgres://db.example.com/site?sslmode=verify-full&connect_timeout=3"
        << "connect_timeout=3 dbname=site host=db.example.com sslmode=verify-full "
           "tcp_user_timeout=60000"
        << true;
    QTest::newRow("localhost without TLS")
        << "postgresql://localhost/site"
        << "connect_timeout=10 dbname=site host=localhost" << true;
    QTest::newRow("escapes and IPv6")
        << "postgresql://t%40x@[2001:db8::1]:5433/my%20site"
        << "connect_timeout=10 dbname=my site host=2001:db8::1 port=5433 sslmode=require "
           "tcp_user_timeout=60000 user=t@x"
        << true;
    QTest::newRow("password in the URI")
        << "postgresql://tech:secret@localhost/site"
        << "connect_timeout=10 dbname=site host=localhost password=secret user=tech" << false;
    QTest::newRow("password as a parameter")
        << "postgresql:///site?password=secret"
        << "connect_timeout=10 dbname=site password=secret" << false;
    QTest::newRow("not a URI") << "host=db dbname=site"
                               << "!" << false;
    QTest::newRow("broken escape") << "postgresql://db/si%2"
                                   << "!" << false;
}

void TestRegisterServerUri::serverUri() {
    QFETCH(QString, uri);
    QFETCH(QString, keywords);
    QFETCH(bool, saveable);
    const ServerAddress a = ParseServerUri(uri);
    QStringList got;
    for (auto it = a.keywords.cbegin(); it != a.keywords.cend(); ++it)
        got << it.key() + QLatin1Char('=') + it.value();
    QCOMPARE(a.valid ? got.join(QLatin1Char(' ')) : QStringLiteral("!"), keywords);
    QCOMPARE(ServerSaveRefusal(uri).isEmpty(), saveable);
    if (a.valid) QVERIFY(!a.shown.contains(QLatin1String("secret")));
    if (a.hasPassword()) QVERIFY(ServerSaveRefusal(uri).contains(QLatin1String(".pgpass")));
}

QTEST_GUILESS_MAIN(TestRegisterServerUri)
#include "test_register_serveruri.moc"
