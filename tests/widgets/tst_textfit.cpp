#include "support/testenv.h"
#include "support/textfit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <functional>

using MakeWidget = std::function<QWidget *(QWidget *)>;
Q_DECLARE_METATYPE(MakeWidget)

// The check behind "every text fits": widgets sized a pixel either side of
// their text's room must be judged so.
class TestTextFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void judgesEachKind_data()
    {
        QTest::addColumn<MakeWidget>("make");
        QTest::addColumn<bool>("cut");
        const QString text = QStringLiteral("Aufnahme starten/beenden");
        const auto label = [text](int extra, bool wrap, int lines) {
            return MakeWidget([=](QWidget *parent) -> QWidget * {
                auto *l = new QLabel(text, parent);
                l->setWordWrap(wrap);
                const QFontMetrics fm = l->fontMetrics();
                // Wrapped, it is as wide as its longest word (or its two lines' longer one).
                const QString widest = !wrap ? text : lines == 3 ? QStringLiteral("Aufnahme") : QStringLiteral("starten/beenden");
                l->setFixedSize(fm.horizontalAdvance(widest) + extra, fm.lineSpacing() * lines);
                return l;
            });
        };
        QTest::newRow("label, exact width") << label(0, false, 1) << false;
        QTest::newRow("label, a pixel short") << label(-1, false, 1) << true;
        QTest::newRow("wrapped label, two lines") << label(4, true, 2) << false;
        QTest::newRow("wrapped label, one line high") << label(4, true, 1) << true;
        QTest::newRow("wrapped label, a word wider than it") << label(-1, true, 3) << true;
        const auto link = [](int extra) {
            return MakeWidget([=](QWidget *parent) -> QWidget * {
                auto *l = new QLabel(QStringLiteral("<a href=\"https://norvel.zantaro.com\">https://norvel.zantaro.com</a>"),
                                     parent);
                l->setFixedWidth(l->sizeHint().width() + extra);
                return l;
            });
        };
        QTest::newRow("link label, its width") << link(0) << false;
        QTest::newRow("link label, a pixel short") << link(-1) << true;
        // "&Abbrechen" shows as "Abbrechen"; the style sheet gives 10 pixels a side.
        const auto button = [](int extra) {
            return MakeWidget([=](QWidget *parent) -> QWidget * {
                auto *b = new QPushButton(QStringLiteral("&Abbrechen"), parent);
                b->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px 10px; }"));
                b->ensurePolished();
                b->setFixedWidth(b->fontMetrics().horizontalAdvance("Abbrechen") + 20 + extra);
                return b;
            });
        };
        QTest::newRow("button, text and padding") << button(0) << false;
        QTest::newRow("button, a pixel short") << button(-1) << true;
        const auto combo = [](int width) {
            return MakeWidget([=](QWidget *parent) -> QWidget * {
                auto *c = new QComboBox(parent);
                c->addItem(QStringLiteral("Benutzerdefiniert"));
                c->setFixedWidth(width > 0 ? width : c->sizeHint().width());
                return c;
            });
        };
        QTest::newRow("combo box, its size") << combo(0) << false;
        QTest::newRow("combo box, narrow") << combo(50) << true;
        // A tab bar that elides cuts; one that scrolls shows every tab whole.
        const auto tabs = [](Qt::TextElideMode elide) {
            return MakeWidget([=](QWidget *parent) -> QWidget * {
                auto *t = new QTabBar(parent);
                t->setElideMode(elide);
                t->setUsesScrollButtons(elide == Qt::ElideNone);
                t->addTab(QStringLiteral("Acorchis de clavièr"));
                t->addTab(QStringLiteral("Enregistrar"));
                t->setFixedWidth(120);
                return t;
            });
        };
        QTest::newRow("tab bar, eliding") << tabs(Qt::ElideRight) << true;
        QTest::newRow("tab bar, scrolling") << tabs(Qt::ElideNone) << false;
    }
    void judgesEachKind()
    {
        QFETCH(MakeWidget, make);
        QFETCH(bool, cut);
        QWidget window;
        QWidget *widget = make(&window);
        window.resize(600, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<testenv::CutText> cuts = testenv::cutTexts(&window);
        QVERIFY2(cuts.isEmpty() != cut, qPrintable(QStringLiteral("%1 x %2: ").arg(widget->width()).arg(widget->height()) +
                                                   testenv::describe(cuts)));
    }
};

NORVEL_TEST_MAIN(TestTextFit, QApplication)
#include "tst_textfit.moc"
