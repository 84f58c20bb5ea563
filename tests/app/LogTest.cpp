// The output log in the dialog's list: the horizontal extent rule, rows that
// reach the list in one batch and follow the last line, a line feed inside a
// line, the double-click box and the copy.
#include "GuiTestSupport.h"
#include "app/LogView.h"
#include "app/MessageBox.h"

#include <QScrollBar>
#include <QTest>

using app::CNrvSqlDiveviDlg;
using app::ListOutputLog;
using app::MessageBox;

// Each test builds its own DialogRig, so the log starts empty and no test depends on lines left by
// another.
class LogTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after each test. The prepared answer and the recorded texts are reached
    // through static functions, so what one test leaves unused would otherwise be taken by the
    // next.
    void cleanup() {
        MessageBox::ForgetNextAnswer();
        MessageBox::TakeAnsweredTexts();
    }

    void extentGrowsToTheWidestLineSinceClear() {
        nrv::test::DialogRig rig;
        CNrvSqlDiveviDlg& d = rig.Open();
        ListOutputLog& log = d.Log();
        auto* view = d.Control<app::LogView>(CNrvSqlDiveviDlg::IdLog);
        const QFontMetrics metrics(view->font());
        // 50 is the floor: the empty log has it, and the one-letter line below does not raise it.
        QCOMPARE(log.HorizontalExtent(), 50);

        log.AppendLine("a");
        QCOMPARE(log.HorizontalExtent(), 50);

        const std::string wide(150, 'W');
        log.AppendLine(wide);
        const int extent = log.HorizontalExtent();
        // The whole line fits, with the three border widths to spare.
        QVERIFY(extent >= metrics.horizontalAdvance(QString::fromStdString(wide)) + 3);
        // Up to five pixels of slack are allowed above the three for the borders, so a line
        // measuring 1500 must give an extent from 1503 to 1508.
        QVERIFY(extent <= metrics.horizontalAdvance(QString::fromStdString(wide)) + 3 + 5);

        // A narrower line must leave the maximum alone; the extent does not follow the latest
        // line.
        log.AppendLine(std::string(100, 'W'));
        QCOMPARE(log.HorizontalExtent(), extent);

        // The three umlauts take two bytes each: 156 bytes but 153 characters. The extent has to
        // match the width of the decoded text, here to within one pixel.
        const std::string wider =
            std::string(150, 'W') + "\xc3\x84\xc3\x96\xc3\x9c"; // ÄÖÜ in UTF-8
        log.AppendLine(wider);
        const int shaped = metrics.horizontalAdvance(QString::fromUtf8(wider));
        QVERIFY(log.HorizontalExtent() >= shaped + 3);
        QVERIFY(log.HorizontalExtent() <= shaped + 3 + 1);

        // Appended lines wait in a batch; the view is compared after Flush has handed them over.
        log.Flush();
        QCOMPARE(view->HorizontalExtent(), log.HorizontalExtent());
        // The bar's range is the part that does not fit: an extent of 1500 in a viewport 600 wide
        // scrolls up to 900.
        QCOMPARE(view->horizontalScrollBar()->maximum(),
                 log.HorizontalExtent() - view->viewport()->width());

        // No Flush follows, so Clear itself must also reset the view's scroll range.
        log.Clear();
        QCOMPARE(log.HorizontalExtent(), 50);
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    }

    void rowsArriveInOneBatchAndTheLastLineIsShown() {
        nrv::test::DialogRig rig;
        CNrvSqlDiveviDlg& d = rig.Open();
        auto* view = d.Control<app::LogView>(CNrvSqlDiveviDlg::IdLog);
        int insertions = 0;
        // The signal comes once per inserted range, not once per row, so it tells one batch of
        // 1000 from 1000 single insertions.
        QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });

        for (int i = 0; i < 1000; ++i) {
            d.Log().AppendLine("line " + std::to_string(i));
        }
        // The event loop has not turned since the first AppendLine, so the view has no rows yet.
        QCOMPARE(view->model()->rowCount(), 0);
        // Outside a run, the event loop hands them over.
        QTRY_COMPARE(view->model()->rowCount(), 1000);
        QCOMPARE(insertions, 1);
        QCOMPARE(view->TopRow(), 1000 - view->VisibleRows());
        // One pixel into the lowest fully visible row: with 20 visible rows of 16 pixels, y is 19
        // * 16 + 1 = 305, and the row there must be the last.
        QCOMPARE(view->indexAt(QPoint(2, (view->VisibleRows() - 1) * view->RowHeight() + 1)).row(),
                 999);
    }

    void aLineWithALineFeedStaysOneEntry() {
        nrv::test::DialogRig rig;
        CNrvSqlDiveviDlg& d = rig.Open();
        auto* view = d.Control<app::LogView>(CNrvSqlDiveviDlg::IdLog);

        // Nothing selected in an empty log: a double-click shows nothing.
        MessageBox::SetNextAnswer(MessageBox::Ok);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(MessageBox::TakeAnsweredTexts(), QStringList{});

        const std::string error = "An error has occurred <" + std::string(300, 'x') + ">\n<detail>";
        d.Log().AppendLine("first");
        d.Log().AppendLine(error);
        d.Log().Flush();
        QCOMPARE(view->model()->rowCount(), 2);

        const QRect row = view->visualRect(view->model()->index(1, 0));
        // This box takes the answer prepared before the click on the empty log, which opened none
        // and so left it unused.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, row.center().y()));
        QCOMPARE(MessageBox::TakeAnsweredTexts(), QStringList{QString::fromStdString(error)});

        MessageBox::SetNextAnswer(MessageBox::Ok);
        d.OnCopyToClipboard();
        // Each entry ends in CR LF, while the bare line feed inside the error is copied unchanged.
        QCOMPARE(nrv::test::ClipboardText(), QString::fromStdString("first\r\n" + error + "\r\n"));
    }

    void aVeryLongLineShowsItsStartAndCopiesWhole() {
        nrv::test::DialogRig rig;
        CNrvSqlDiveviDlg& d = rig.Open();
        auto* view = d.Control<app::LogView>(CNrvSqlDiveviDlg::IdLog);
        // 8 bytes up to the opening quote, 200000 letters and the closing quote make the 200009
        // bytes that the row reports.
        const std::string echo = "SELECT '" + std::string(200'000, 'y') + "'";
        d.Log().AppendLine(echo);
        d.Log().Flush();
        const QString shown = view->model()->index(0, 0).data().toString();
        QCOMPARE(shown, QString::fromStdString(echo.substr(0, app::LogModel::kShownBytes) +
                                               " ... (200009 bytes in all)"));
        const QFontMetrics metrics(view->font());
        // The extent is measured on the shortened text, not on the whole statement.
        QVERIFY(d.Log().HorizontalExtent() >= metrics.horizontalAdvance(shown) + 3);
        QVERIFY(d.Log().HorizontalExtent() <= metrics.horizontalAdvance(shown) + 3 + 5);

        // The double-click box shows what the row shows.
        MessageBox::SetNextAnswer(MessageBox::Ok);
        const QRect row = view->visualRect(view->model()->index(0, 0));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, row.center().y()));
        QCOMPARE(MessageBox::TakeAnsweredTexts(), QStringList{shown});

        MessageBox::SetNextAnswer(MessageBox::Ok);
        d.OnCopyToClipboard();
        QCOMPARE(nrv::test::ClipboardText(), QString::fromStdString(echo + "\r\n"));
    }

    void appendMessageWritesTheStringTableEntry() {
        nrv::test::DialogRig rig;
        CNrvSqlDiveviDlg& d = rig.Open();
        // The line is read back through LogLines, which needs no Flush first.
        d.Log().AppendMessage(109);
        QCOMPARE(
            std::string(d.LogLines().Line(0)),
            std::string(
                "Unable to connect to the database you specified, please check your settings"));
    }
};

#include "LogTest.moc"
// The caller gets an object without a parent; the class is defined in this source file, so other
// files obtain the test here.
QObject* NewLogTest() {
    return new LogTest;
}
