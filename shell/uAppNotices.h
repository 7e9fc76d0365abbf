#pragma once
// What the main window shows of the new items that wait for the user (unread messages of the
// maker, new answers to his questions): a panel of the status bar and a label on the welcome
// page. Both read the count badge (ui/uAppTaskbarBadge), change whenever it changes, hide while
// nothing waits, and open the first source's window on a click.
//
//   TAppNoticePanel::Attach(statusBar());
//   TAppNoticeLabel::Attach(this, welcomeTexts);

#include <QObject>
#include <QPointer>
#include <QString>

class QBoxLayout;
class QLabel;
class QStatusBar;
class TAppStatusPanel;

class TAppNoticePanel : public QObject
{
    Q_OBJECT
public:
    // The bar's notice panel, made on first need (after the four standard panels, 210 wide);
    // EArgumentNilException without a bar.
    static TAppNoticePanel* Attach(QStatusBar* ABar);
    static TAppNoticePanel* Find(const QStatusBar* ABar);
    // "" for none, else "Nowe wiadomości od Varno: <count>".
    static QString PanelText(int ACount);

    ~TAppNoticePanel() override;
    void Refresh();
    void Click();
    TAppStatusPanel* Panel() const { return FPanel; }

private:
    explicit TAppNoticePanel(QStatusBar* ABar);

    QPointer<TAppStatusPanel> FPanel;
    int FSubscription = 0;
};

class TAppNoticeLabel : public QObject
{
    Q_OBJECT
public:
    // A new label at the end of AGroup, owned by AOwner; EArgumentNilException without a group.
    static TAppNoticeLabel* Attach(QObject* AOwner, QBoxLayout* AGroup);
    // "" for none; else the hint (or "Nowe wiadomości od Varno: <count>."), and " Kliknij, aby
    // przeczytać." when a click opens something.
    static QString LabelText(int ACount, const QString& AHint, bool ACanOpen);

    ~TAppNoticeLabel() override;
    void Refresh();
    void Click();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    TAppNoticeLabel(QObject* AOwner, QBoxLayout* AGroup);

    QPointer<QLabel> FLabel;
    int FSubscription = 0;
};
