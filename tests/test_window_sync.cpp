// The Register window and the team's server of the test's own: the server's field (a password
// in it refused and never saved), the sync in the background and on Sync now, the line that
// says how it went or why it failed, and the granted sites offered for the site.
#include <QAction>
#include <QCompleter>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QtTest>
#include <algorithm>

#include "app/frmmodule.h"
#include "app/registersyncer.h"
#include "app/registerwindow.h"
#include "register/registerwriter.h"
#include "register/serverschema.h"
#include "support/pgserver.h"
#include "support/registertest.h"
#include "support/windowfixture.h"
#include "text/extratexts.h"

class TestWindowSync : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void syncFromTheWindow();

  private:
    std::unique_ptr<pgtest::PgServer> pg_;
    QTemporaryDir dir_;
};

void TestWindowSync::initTestCase() {
    qunsetenv("QUILLON_SERVER");
    pg_ = std::make_unique<pgtest::PgServer>();
    if (!pg_->why().isEmpty()) {
        if (qEnvironmentVariableIsSet("CI")) QFAIL(qPrintable(pg_->why()));
        QSKIP(qPrintable(pg_->why()));
    }
    ServerProblem p;
    QVERIFY(InitServer(pg_->uri(QStringLiteral("postgres")), nullptr, &p));
    QVERIFY(pg_->addRole(QStringLiteral("win"), QStringLiteral("pw")));
    QVERIFY(GrantSite(pg_->uri(QStringLiteral("postgres")), QStringLiteral("win"),
                      QStringLiteral("Lobby"), false, &p));
}

void TestWindowSync::syncFromTheWindow() {
    const QString path = dir_.filePath(QStringLiteral("window.sqlite"));
    RegisterWriter writer(path);
    for (int i = 0; i < 3; ++i)
        writer.post(
            registertest::Entry(QStringLiteral("1600000%1").arg(i), QStringLiteral("Lobby")));
    QVERIFY(writer.flush());
    WindowFixture f;
    f.siteRegister = &writer;
    TfrmModule& w = f.build();
    w.findChild<QAction*>(QStringLiteral("mnuRegister"))->trigger();
    TfrmRegister* r = w.frmRegister;
    QVERIFY(QTest::qWaitForWindowExposed(r));
    auto* server = r->findChild<QLineEdit*>(QStringLiteral("edRegisterServer"));
    auto* line = r->findChild<QLabel*>(QStringLiteral("lblRegisterSync"));
    auto* now = r->findChild<QPushButton*>(QStringLiteral("btnRegisterSync"));
    QVERIFY(server && line && now);
    QCOMPARE(line->text(), ExtraTexts::text(ExtraTexts::kSyncNoServer, 0));
    QVERIFY(!now->isEnabled());

    // A password in the address is refused, and never reaches the settings file.
    server->setText(QStringLiteral("postgresql://win:secret@localhost/postgres"));
    emit server->editingFinished();
    QVERIFY(line->text().contains(QLatin1String("~/.pgpass")));
    QVERIFY(!registertest::Bytes(f.iniPath()).contains("secret"));

    // Every text the line shows, so that one a later sync replaced at once is still seen.
    QStringList shown;
    connect(w.registerSyncer, &RegisterSyncer::changed, line, [&] { shown << line->text(); });
    const auto saw = [&shown](const char* part) {
        return std::any_of(shown.cbegin(), shown.cend(),
                           [part](const QString& t) { return t.contains(QLatin1String(part)); });
    };
    // The sync runs on a thread of lower priority: on a loaded machine it waits its turn for
    // seconds, hence the long bounds below.
    w.registerSyncer->setInterval(300);
    server->setText(pg_->uri(QStringLiteral("win")));
    emit server->editingFinished();
    QTRY_VERIFY2_WITH_TIMEOUT(saw(": 3 sent"), qPrintable(shown.join(QLatin1String(" | "))), 30000);
    QVERIFY(registertest::Bytes(f.iniPath()).contains("RegisterServer="));
    // A record made meanwhile goes with the next sync in the background.
    writer.post(registertest::Entry(QStringLiteral("16000009"), QStringLiteral("Lobby")));
    QTRY_VERIFY2_WITH_TIMEOUT(saw(": 1 sent"), qPrintable(shown.join(QLatin1String(" | "))), 30000);

    // Sync now brings the sites granted since; the site's list offers them.
    ServerProblem p;
    QVERIFY(GrantSite(pg_->uri(QStringLiteral("postgres")), QStringLiteral("win"),
                      QStringLiteral("Basement"), true, &p));
    w.registerSyncer->setInterval(60000);
    QTRY_VERIFY(now->isEnabled());
    now->click();
    QTRY_VERIFY_WITH_TIMEOUT(line->text().contains(QLatin1String(": 0 sent")), 30000);
    if (const QString shots = qEnvironmentVariable("QUILLON_SCREENSHOTS"); !shots.isEmpty())
        r->grab().save(shots + QStringLiteral("/register-sync.png"));
    r->reload();
    auto* sites = qobject_cast<QStringListModel*>(r->edRegisterSite->completer()->model());
    QVERIFY(sites && sites->stringList().contains(QStringLiteral("Basement")));

    // A server that is gone: the line says why, and the events stay queued.
    QVERIFY(pg_->stop());
    writer.post(registertest::Entry(QStringLiteral("16000010"), QStringLiteral("Lobby")));
    QVERIFY(writer.flush());
    now->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        line->text().contains(ExtraTexts::text(ExtraTexts::kSyncUnreachable, 0)), 15000);
    QVERIFY(line->text().contains(QLatin1String("1 event(s) to send")));
    QVERIFY(pg_->start());
}

QTEST_MAIN(TestWindowSync)
#include "test_window_sync.moc"
