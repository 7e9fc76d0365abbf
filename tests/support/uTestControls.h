#pragma once
// How tests reach a window's controls: by their object names, rather than through getters kept
// for them.

#include <QApplication>
#include <QObject>
#include <QtTest/QtTest>
#include <memory>

// The window's control of that object name and type. A control that is not there ends the test
// program with a message naming it, never a null pointer to crash on later.
template <class T> T* FindControl(const QObject* AWindow, const char* AName)
{
    T* control = AWindow ? AWindow->findChild<T*>(QLatin1String(AName)) : nullptr;
    if (!control)
        qFatal("FindControl: %s has no %s named \"%s\"",
               AWindow ? AWindow->metaObject()->className() : "(no window)", T::staticMetaObject.className(),
               AName);
    return control;
}

template <class T, class TWindow> T* FindControl(const std::unique_ptr<TWindow>& AWindow, const char* AName)
{
    return FindControl<T>(AWindow.get(), AName);
}

// A drag as a hand makes it: pressed at AStart, moved past the drag distance, released there. A
// drag the widget starts runs its drop (and whatever the test hooked into it) before this returns.
inline void DragByMouse(QWidget* ASource, const QPoint& AStart)
{
    const int distance = QApplication::startDragDistance();
    const QPoint end = AStart + QPoint(distance + 5, distance + 5);
    QTest::mousePress(ASource, Qt::LeftButton, Qt::NoModifier, AStart);
    QTest::mouseMove(ASource, AStart + QPoint(1, distance / 2 + 1));
    QTest::mouseMove(ASource, end);
    QTest::mouseRelease(ASource, Qt::LeftButton, Qt::NoModifier, end);
}
