#pragma once
// The maker's list of questions and answers as held in the local FAQ store: a search box, the
// entries grouped by category, and a pane that shows the selected entry as an HTML page (the
// question as heading, category and date, the answer rendered from Markdown). The view reads the
// store only; downloading is the business of the window that holds it.
//
//     auto* faq = new TAppFaqView(page);      // fills its parent
//     faq->Load(&store);                      // the store stays the window's
//     ... after each finished download: faq->Reload();
//
// The search box refreshes the list 400 ms after the last keystroke, at once on Enter, and
// Down moves into the list. A refresh keeps the entry shown when it is still listed, otherwise
// the first entry in display order is shown. Failures to read the store leave an empty list, the
// message in Error() and a warning in the log; no dialog is shown.
//
// The pane is made the first time the view is really on screen (a view never shown makes no
// browser and no file). Each page it shows is written to an owner-only temporary file of the
// view's own, the previous one removed; the last is removed with the view. Links to web pages
// and e-mail addresses open outside the program (LinkOpener), anything else inside the pane.

#include "servicedata/uAppMessage.h"

#include "ui/uAppListModel.h"

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLineEdit;
class QTextBrowser;
class QTimer;
class QVBoxLayout;
class TAppFaqRepository;
class TAppListView;

// Opens an address outside the program; true when it was handed on.
using TAppLinkOpener = std::function<bool(const QUrl& AUrl)>;

// The questions and answers as the view lists them: the question, its category and the day it
// was published.
class TAppFaqListModel : public TAppRecordListModel<TAppMessage>
{
public:
    enum TColumn
    {
        colId,
        colQuestion,
        colCategory,
        colPublished
    };

    explicit TAppFaqListModel(QObject* AParent = nullptr);

protected:
    TAppCell Value(const TAppMessage& AEntry, int AColumn) const override;
};

class TAppFaqView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SearchDelayMs = 400;

    explicit TAppFaqView(QWidget* AOwner = nullptr);
    ~TAppFaqView() override;

    // Binds the store (borrowed) and reads it; CountChanged follows in any case.
    void Load(TAppFaqRepository* ARepository);
    // Reads the list again; the entry shown stays when it is still listed.
    void Reload();
    // Puts the text into the search box and refreshes at once.
    void Search(const QString& AText);
    // Selects and shows one entry; an entry the search hides empties the search box first.
    // False when the store has no such entry.
    bool Focus(int AId);

    // Entries in the whole store at the last refresh; ShownCount those listed.
    int Count() const { return FTotal < 0 ? 0 : FTotal; }
    int ShownCount() const { return FModel->RecordCount(); }

    // An address that opens outside: "http://", "https://" or "mailto:", ignoring case and the
    // blanks and control characters around it.
    static bool IsExternalLink(const QString& AUrl);
    // An external link is handed to the link opener (true); anything else is left alone (false).
    bool OpenLink(const QString& AUrl);
    void SetLinkOpener(TAppLinkOpener AOpener) { FLinkOpener = std::move(AOpener); }

    // Makes the pane's browser, once.
    void CreateBrowser();

    TAppFaqRepository* Repository() const { return FRepository; }
    QVBoxLayout* Layout() const { return FLayout; }
    QLineEdit* SearchEdit() const { return FSearch; }
    QTimer* SearchTimer() const { return FSearchTimer; }
    TAppListView* View() const { return FView; }
    QWidget* Host() const { return FHost; }
    const TAppMessages& Items() const { return FModel->Records(); }
    const TAppMessage& Current() const { return FCurrent; }
    // The page meant for the pane.
    const QString& Html() const { return FHtml; }
    QTextBrowser* Browser() const { return FBrowser; }
    // The pane's temporary file; empty until the browser exists.
    const QString& TempFile() const { return FTempFile; }
    const QString& Error() const { return FError; }

    // The pane's text while the store holds nothing.
    static QString StoreEmptyText();

Q_SIGNALS:
    // The number of entries in the store changed.
    void CountChanged();
    // The list was read again.
    void Refreshed();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    void ShowHtml();
    QString EmptyText() const;
    void SetTotal(int ATotal);
    int FirstShownId() const;
    void RefreshList(int AFocusId);
    void ShowItem(int AId);
    void SetSearchText(const QString& AText);
    void SearchTextChanged();
    // Selects the entry's record without reacting to it.
    void SelectRecord(int AId);
    bool FocusGrid();

    TAppFaqRepository* FRepository = nullptr;
    TAppFaqListModel* FModel = nullptr;
    TAppMessage FCurrent;
    QString FHtml;
    int FTotal = 0;
    QString FError;
    QVBoxLayout* FLayout = nullptr;
    QLineEdit* FSearch = nullptr;
    QTimer* FSearchTimer = nullptr;
    TAppListView* FView = nullptr;
    QWidget* FHost = nullptr;
    QTextBrowser* FBrowser = nullptr;
    QString FTempFile;
    bool FLoading = false;
    bool FSettingText = false;
    TAppLinkOpener FLinkOpener;
};
