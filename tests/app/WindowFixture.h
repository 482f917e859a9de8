#pragma once

#include "Termination.h"
#include "fConverte.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

inline ShortDateFormat brazilianDates() { return ShortDateFormat::fromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

// A shown, active main window with the Brazilian date format; no termination pending before or after.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        termination::reset();
        window = std::make_unique<TF_Converte>(brazilianDates());
        F_Converte = window.get();
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        F_Converte = nullptr;
        window.reset();
        termination::reset();
    }

    template <typename T = QWidget>
    T* child(const char* name) const {
        return window->findChild<T*>(QLatin1String(name));
    }

    std::unique_ptr<TF_Converte> window;
};
