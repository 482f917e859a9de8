#pragma once

#include "Termination.h"
#include "fConverte.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

inline ShortDateFormat brazilianDates() {
    return ShortDateFormat::fromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

// Makes the window the program's main window, shows it and waits until it is exposed and active.
inline void showMainWindow(TF_Converte& window) {
    F_Converte = &window;
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// A shown, active main window with the Brazilian date format; no termination pending before or after.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        termination::reset();
        window = std::make_unique<TF_Converte>(brazilianDates());
        showMainWindow(*window);
    }
    void TearDown() override {
        F_Converte = nullptr;
        window.reset();
        termination::reset();
    }

    template <typename T = QWidget> T* child(const char* name) const {
        return window->findChild<T*>(QLatin1String(name));
    }

    std::unique_ptr<TF_Converte> window;
};
