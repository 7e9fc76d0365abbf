#pragma once
// How tests reach a window's controls: by their object names, rather than through getters kept
// for them.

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
