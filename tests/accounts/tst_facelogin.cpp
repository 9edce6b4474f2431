// Face login's decisions, with descriptors injected through the recogniser's
// result signal into a real login dialog: the match distance, the closest
// and the later account, no face, several faces, the password offer every
// 50 results, the account switch without permissions, the permission
// warning, and the login time stored on a match only. The models are the
// real ones (the dialog needs a ready recogniser); no face camera is present.
#include "accountfacedlg.h"
#include "accounttestutil.h"
#include "facetestutil.h"
#include "logindialogs.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace facetest;

namespace {
// A descriptor whose value i is base + i / 1000.
QVector<double> descriptor(double base)
{
    QVector<double> d(FaceRecognize::kDescriptorSize);
    for (int i = 0; i < d.size(); ++i)
        d[i] = base + i / 1000.0;
    return d;
}

// The descriptor moved by dist along its first value.
QVector<double> shifted(QVector<double> d, double dist)
{
    d[0] += dist;
    return d;
}
} // namespace

class TstFaceLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<acctest::WorkFolder> m_work;
    std::unique_ptr<acctest::Accounts> m_accounts;
    AccountManager* mgr() const { return m_accounts->get(); }

    // One login dialog; while it runs, results are emitted as the recogniser would.
    struct Run
    {
        bool granted = false;
        bool usePassword = false;
        QString status;       // the status line when the dialog was left without a match
        QStringList errors;
        QStringList seen;
    };

    void emitResult(const QVector<double>& descriptors, int faces)
    {
        QVector<QRect> rects;
        for (int i = 0; i < faces; ++i)
            rects << QRect(10 + 60 * i, 10, 50, 50);
        emit mgr()->faceRecognize->sigRecognizeData(descriptors, rects, cv::Mat());
    }

    Run loginWith(OperateAction action, const QVector<double>& descriptors, int faces, bool expectMatch,
                  const QString& expectWarning = QString())
    {
        Run run;
        ModalDriver driver;
        QString warning;
        driver.step<AccountFaceRecognizeDlg>("result", [&](AccountFaceRecognizeDlg*) {
            emitResult(descriptors, faces);
            return true;
        });
        if (!expectWarning.isEmpty()) {
            driver.step<WarnBox>("permission warning", [&](WarnBox* b) {
                warning = b->text();
                b->confirmButton()->click();
                return true;
            });
        }
        if (!expectMatch) {
            driver.step<AccountFaceRecognizeDlg>("status", [&](AccountFaceRecognizeDlg* d) {
                if (d->statusLabel()->text().isEmpty())
                    return false;
                run.status = d->statusLabel()->text();
                d->exitButton()->click();
                return true;
            });
        }
        driver.start();
        run.granted = mgr()->loginByFaceRecognize(action, run.usePassword);
        driver.stop();
        run.errors = driver.errors;
        run.seen = driver.seen;
        if (!driver.done())
            run.errors << QStringLiteral("step not reached: ") + driver.pending();
        if (!expectWarning.isEmpty() && warning != expectWarning)
            run.errors << QStringLiteral("warning: ") + warning;
        return run;
    }

    void setFaces(const QMap<QString, QVector<double>>& faces)
    {
        for (const AccountInfo& a : mgr()->accountInfos) {
            QVERIFY(acctest::storeNow(mgr()->modifyAccountInfoFaceData(a.name, faces.value(a.name))));
            QVERIFY(mgr()->modifyAccountInfoLoginTime(a.name, QString()));
        }
    }

    QString storedLoginTime(const QString& name) const
    {
        return acctest::sqlite(m_work->db(),
                               QStringLiteral("SELECT lastlogintime FROM account_infos WHERE name='%1';").arg(name));
    }

private slots:
    void initTestCase()
    {
        acctest::initGuiCase();
        m_work = std::make_unique<acctest::WorkFolder>();
        QVERIFY(linkModels(m_work->path()));
        m_accounts = std::make_unique<acctest::Accounts>();
        mgr()->init();
        QVERIFY(mgr()->isFaceRecognizeReady());
        QVERIFY(!mgr()->faceCamera);
        for (const char* name : {"op1", "op2", "op3"})
            QVERIFY(acctest::storeNow(mgr()->addAccountInfo(acctest::operatorAccount(QString::fromLatin1(name), "1111"))));
    }
    void init()
    {
        mgr()->logout();
        AccountFaceRecognizeDlg::resetStillGate();
    }
    void cleanupTestCase()
    {
        m_accounts.reset();
        acctest::deletePads();
        m_work.reset();
    }

    // Accounts in list order op1, op2, op3; the probe is descriptor(0.5).
    void matching_data()
    {
        QTest::addColumn<QVector<double>>("op1");
        QTest::addColumn<QVector<double>>("op2");
        QTest::addColumn<QVector<double>>("op3");
        QTest::addColumn<QString>("winner"); // empty: no match
        const QVector<double> probe = descriptor(0.5);
        const QVector<double> none;
        QTest::newRow("identical") << none << probe << none << "op2";
        QTest::newRow("0.25 exactly matches") << shifted(probe, 0.25) << none << none << "op1";
        QTest::newRow("0.25 exactly, negative side") << none << none << shifted(probe, -0.25) << "op3";
        QTest::newRow("just above 0.25") << shifted(probe, 0.25 + 1e-9) << none << none << "";
        QTest::newRow("closest wins, first") << shifted(probe, 0.05) << shifted(probe, 0.2) << none << "op1";
        QTest::newRow("closest wins, last") << shifted(probe, 0.2) << shifted(probe, 0.24) << shifted(probe, 0.01)
                                            << "op3";
        // Offsets of 1/8 are exact in binary: the distances are equal, not nearly.
        QTest::newRow("tie goes to the later") << shifted(probe, 0.125) << none << shifted(probe, -0.125) << "op3";
        QTest::newRow("tie of two, one closer") << shifted(probe, 0.125) << shifted(probe, 0.0625)
                                                << shifted(probe, -0.125) << "op2";
        QTest::newRow("tie of three") << shifted(probe, 0.125) << shifted(probe, -0.125) << shifted(probe, 0.125)
                                      << "op3";
        QTest::newRow("nobody registered") << none << none << none << "";
        QTest::newRow("far away") << descriptor(3.0) << descriptor(-1.0) << none << "";
        // Two faces stored one after the other by an older registration: never read out of range.
        QTest::newRow("256 stored values never match") << (probe + probe) << none << none << "";
    }
    void matching()
    {
        QFETCH(QVector<double>, op1);
        QFETCH(QVector<double>, op2);
        QFETCH(QVector<double>, op3);
        QFETCH(QString, winner);
        setFaces({{"op1", op1}, {"op2", op2}, {"op3", op3}});
        if (op1.size() == 256)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("face data of account op1 holds 256 values"));
        QSignalSpy in(mgr(), &AccountManager::SigLogIn);
        const Run run = loginWith(SwitchAccount, descriptor(0.5), 1, !winner.isEmpty());
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join("; ")));
        QCOMPARE(run.granted, !winner.isEmpty());
        QVERIFY(!run.usePassword);
        if (winner.isEmpty()) {
            QCOMPARE(run.status, QStringLiteral("未识别到对应的账户"));
            QCOMPARE(in.size(), 0);
            QCOMPARE(mgr()->curAccountInfo.accounttype, int(NoAccount));
        } else {
            QCOMPARE(in.size(), 1);
            QCOMPARE(in.first().first().value<AccountInfo>().name, winner);
            QCOMPARE(mgr()->curAccountInfo.name, winner);
        }
        // The login time is stored for the match only, by the account
        // writer's thread.
        QVERIFY(mgr()->settleWrites(30000));
        for (const QString& name : {QStringLiteral("op1"), QStringLiteral("op2"), QStringLiteral("op3")}) {
            const QString stored = storedLoginTime(name);
            if (name == winner)
                QVERIFY2(QDateTime::fromString(stored, "yyyy-MM-dd hh:mm:ss").isValid(), qPrintable(stored));
            else
                QCOMPARE(stored, QString());
        }
    }

    void verifyFaceDataAlone()
    {
        setFaces({{"op1", descriptor(0.5)}});
        AccountInfo out;
        out.name = "untouched";
        QVERIFY(!mgr()->verifyFaceData({}, out));
        QCOMPARE(out.name, QStringLiteral("untouched"));
        QVERIFY(!mgr()->verifyFaceData(descriptor(9), out));
        QCOMPARE(out.accounttype, int(NoAccount));
        QCOMPARE(out.name, gStrAccounNoneName);
        QVERIFY(mgr()->verifyFaceData(descriptor(0.5), out));
        QCOMPARE(out.name, QStringLiteral("op1"));
    }

    void resultsWithoutOneFace_data()
    {
        QTest::addColumn<QVector<double>>("descriptors");
        QTest::addColumn<int>("faces");
        QTest::addColumn<QString>("status");
        QTest::newRow("no face") << QVector<double>() << 0 << "未识别到人脸";
        QTest::newRow("two faces, both registered") << (descriptor(0.5) + descriptor(0.5)) << 2
                                                    << "识别到多个人脸，多余的人请退出画面";
    }
    void resultsWithoutOneFace()
    {
        QFETCH(QVector<double>, descriptors);
        QFETCH(int, faces);
        QFETCH(QString, status);
        setFaces({{"op1", descriptor(0.5)}, {"op2", descriptor(0.5)}});
        QSignalSpy in(mgr(), &AccountManager::SigLogIn);
        const Run run = loginWith(SwitchAccount, descriptors, faces, false);
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join("; ")));
        QCOMPARE(run.status, status);
        QVERIFY(!run.granted);
        QCOMPARE(in.size(), 0);
        QVERIFY(mgr()->settleWrites(30000));
        QCOMPARE(storedLoginTime("op1"), QString());
    }

    // An account switch takes any account; another action needs its permission.
    void permissions()
    {
        setFaces({{"op1", descriptor(0.5)}});
        const AccountInfo op1 = mgr()->getAccountInfoFromName("op1");
        QVERIFY(!op1.getPermissionByObjectName(getPermissionNameByEnum(inputAndOuput)));
        QVERIFY(op1.getPermissionByObjectName(getPermissionNameByEnum(addTemplate)));

        // Without the permission: the warning, the dialog stays, nobody logs in.
        QSignalSpy in(mgr(), &AccountManager::SigLogIn);
        Run run = loginWith(inputAndOuput, descriptor(0.5), 1, false,
                            QStringLiteral("该账号(op1)没有此操作的权限，\n请选择其他账号"));
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join("; ")));
        QCOMPARE(run.status, QStringLiteral("识别到账户（op1）"));
        QVERIFY(!run.granted);
        QCOMPARE(in.size(), 0);
        QCOMPARE(mgr()->curAccountInfo.accounttype, int(NoAccount));

        // With it.
        run = loginWith(addTemplate, descriptor(0.5), 1, true);
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join("; ")));
        QVERIFY(run.granted);
        QCOMPARE(mgr()->curAccountInfo.name, QStringLiteral("op1"));

        // Switching accounts needs no permission at all.
        QJsonArray none = op1.permissions;
        for (int c = 0; c < none.size(); ++c) {
            QJsonObject category = none.at(c).toObject();
            QJsonArray childs = category.value("childs").toArray();
            for (int i = 0; i < childs.size(); ++i) {
                QJsonObject e = childs.at(i).toObject();
                e.insert("value", false);
                childs[i] = e;
            }
            category.insert("childs", childs);
            none[c] = category;
        }
        QVERIFY(acctest::storeNow(mgr()->setAccuntPermission("op1", none)));
        QVERIFY(!mgr()->getAccountInfoFromName("op1").getPermissionByObjectName("addTemplate"));
        mgr()->logout();
        in.clear();
        run = loginWith(SwitchAccount, descriptor(0.5), 1, true);
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join("; ")));
        QVERIFY(run.granted);
        QCOMPARE(in.size(), 1);
        QCOMPARE(mgr()->curAccountInfo.name, QStringLiteral("op1"));
        QVERIFY(acctest::storeNow(mgr()->setAccuntPermission("op1", mgr()->getAccountInfoFromName("op2").permissions)));
    }

    // Every 50th result, of any kind, offers the password login.
    void passwordOfferEveryFiftyResults()
    {
        setFaces({});
        ModalDriver driver;
        int emitted = 0;
        QStringList offers;
        auto emitUpTo = [&](int total) {
            while (emitted < total) {
                ++emitted;
                emitResult({}, 0);
            }
        };
        driver.step<AccountFaceRecognizeDlg>("49 results", [&](AccountFaceRecognizeDlg* d) {
            emitUpTo(49);
            // Handled, all of them, without an offer.
            return d->statusLabel()->text() == QStringLiteral("未识别到人脸") && emitted == 49;
        });
        driver.step<AccountFaceRecognizeDlg>("50th", [&](AccountFaceRecognizeDlg* d) {
            d->statusLabel()->clear();
            emitUpTo(50);
            return true;
        });
        driver.step<ChooseBox>("first offer: declined", [&](ChooseBox* b) {
            offers << b->text();
            b->noButton()->click();
            return true;
        });
        driver.step<AccountFaceRecognizeDlg>("50th handled", [&](AccountFaceRecognizeDlg* d) {
            // A declined offer lets that result be handled as usual.
            if (d->statusLabel()->text() != QStringLiteral("未识别到人脸"))
                return false;
            emitUpTo(100);
            return true;
        });
        driver.step<ChooseBox>("second offer: taken", [&](ChooseBox* b) {
            offers << b->text() + QStringLiteral(" @%1").arg(emitted);
            b->yesButton()->click();
            return true;
        });
        driver.start();
        bool usePassword = false;
        const bool granted = mgr()->loginByFaceRecognize(SwitchAccount, usePassword);
        driver.stop();
        QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join("; ")));
        QVERIFY2(driver.done(), qPrintable(driver.pending()));
        QVERIFY(!granted);
        QVERIFY(usePassword);
        QCOMPARE(offers, (QStringList{QStringLiteral("多次识别失败，是否使用密码登录"),
                                      QStringLiteral("多次识别失败，是否使用密码登录 @100")}));
    }

    // The face dialog's password button, and the login that follows it.
    void passwordButtonLeadsToThePasswordLogin()
    {
        setFaces({{"admin", descriptor(0.5)}});
        QJsonObject faceOnly{{"isUseFace", true}, {"isUsePWD", false}};
        QVERIFY(acctest::storeNow(mgr()->setValueParamsFromJson(faceOnly, true)));
        ModalDriver driver;
        bool buttonShown = false;
        driver.step<AccountFaceRecognizeDlg>("use password", [&](AccountFaceRecognizeDlg* d) {
            buttonShown = d->passwordButton()->isVisible();
            d->passwordButton()->click();
            return true;
        });
        driver.step<AccountPassWordDlg>("password dialog", [&](AccountPassWordDlg* d) {
            d->cancelButton()->click();
            return true;
        });
        driver.start();
        const bool granted = mgr()->login(SwitchAccount, true);
        driver.stop();
        QVERIFY(acctest::storeNow(mgr()->setValueParamsFromJson(QJsonObject{{"isUseFace", true}, {"isUsePWD", true}}, true)));
        QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join("; ")));
        QCOMPARE(driver.seen, (QStringList{"use password", "password dialog"}));
        QVERIFY(buttonShown);
        QVERIFY(!granted);
    }
};

QTEST_MAIN(TstFaceLogin)
#include "tst_facelogin.moc"
