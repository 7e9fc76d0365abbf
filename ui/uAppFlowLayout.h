#pragma once
// A row of controls that wraps onto further lines when it is narrower than the controls need:
// command rows and filter rows. Each entry is a control, or a caption with its control kept
// together on one line. Entries keep their order; an entry that does not fit on the line goes to
// the next one, so two controls never overlap at any width. The layout answers height-for-width,
// so the group holding it grows by the lines it needs.
//
// A stretching entry gives way down to its minimum width before the line breaks (an eliding status
// text beside the buttons keeps them on its line). Within a line, the free width goes to the
// stretching entries of that line; on a line without
// one, it goes before the first entry placed on the right, which pushes it and the entries after it
// to the line's right end. Entries are centred on the height of their line. Hidden controls take no
// place (a caption hides with its control).
//
//   auto* flow = new TAppFlowLayout(panel);
//   flow->AddWidgetEntry(searchEdit, searchCaption, true);
//   flow->AddWidgetEntry(closeButton, nullptr, false, true);

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>
#include <vector>

class TAppFlowLayout : public QLayout
{
    Q_OBJECT
public:
    explicit TAppFlowLayout(QWidget* AParent = nullptr);
    ~TAppFlowLayout() override;

    // Adds an entry: AItem with an optional caption before it (both owned by the layout from now
    // on). AStretch: the control takes the free width of its line. ARight: the entry and those
    // after it stand at the right end of their line.
    void AddEntry(QLayoutItem* AItem, QLayoutItem* ACaption = nullptr, bool AStretch = false,
                  bool ARight = false);
    // The same for widgets, which become children of the layout's widget.
    void AddWidgetEntry(QWidget* AControl, QWidget* ACaption = nullptr, bool AStretch = false,
                        bool ARight = false);
    // Lines the entries took at the last placement (0 before the first one).
    int LineCount() const { return FLineCount; }
    // The lines the entries need at a width (the layout's margins included).
    int LinesForWidth(int AWidth) const;

    // QLayout. Items are counted one by one, a caption before its control.
    void addItem(QLayoutItem* AItem) override;
    int count() const override;
    QLayoutItem* itemAt(int AIndex) const override;
    QLayoutItem* takeAt(int AIndex) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int AWidth) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& ARect) override;

private:
    struct TEntry
    {
        QLayoutItem* Caption = nullptr;
        QLayoutItem* Item = nullptr;
        bool Stretch = false;
        bool Right = false;
    };
    struct TPlacement
    {
        QList<QRect> Rects; // per item, in itemAt order; an empty rectangle for a hidden one
        int Height = 0;     // of the content, margins included
        int Lines = 0;
    };

    // Where the items go inside ARect (its height is not used).
    TPlacement Place(const QRect& ARect) const;
    bool IsShown(const TEntry& AEntry) const;
    // The gap between a caption and its control, and between entries.
    int CaptionGap() const;
    int EntryGap() const;

    std::vector<TEntry> FEntries;
    int FLineCount = 0;
};
