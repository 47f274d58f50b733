// A handler connected through a SignalConnection runs only while the connection is held: the
// backend's objects hand `this` to GTK and WebKit objects that may outlive them.

#include "platform/gtk/glib_handles.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quor::platform::gtk {
namespace {

void count_activation(GSimpleAction*, GVariant*, gpointer calls) {
    ++*static_cast<int*>(calls);
}

GObjectPtr<GSimpleAction> make_action() {
    return GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("act", nullptr));
}

void activate(const GObjectPtr<GSimpleAction>& action) {
    g_action_activate(G_ACTION(action.get()), nullptr);
}

TEST(SignalConnection, RunsTheHandlerWhileHeldAndNeverOnceLetGo) {
    auto action = make_action();
    int calls = 0;
    {
        auto connection = connect_signal(action.get(), "activate", &count_activation, &calls);
        activate(action);
        EXPECT_EQ(calls, 1);
    }
    activate(action);
    EXPECT_EQ(calls, 1) << "the handler ran after its connection was let go";

    auto connection = connect_signal(action.get(), "activate", &count_activation, &calls);
    connection.disconnect();
    activate(action);
    EXPECT_EQ(calls, 1) << "the handler ran after disconnect()";
}

TEST(SignalConnection, KeepsTheHandlerThroughMovesUntilTheLastHolderLetsGo) {
    auto action = make_action();
    int calls = 0;
    std::vector<SignalConnection> held;
    held.push_back(connect_signal(action.get(), "activate", &count_activation, &calls));
    // Grown past its first capacity: the connection moves to new storage.
    for (int i = 0; i < 8; ++i) held.emplace_back();
    SignalConnection moved = std::move(held.front());
    activate(action);
    EXPECT_EQ(calls, 1);
    held.clear();  // the moved-from one has nothing to disconnect
    activate(action);
    EXPECT_EQ(calls, 2);
    moved = SignalConnection();
    activate(action);
    EXPECT_EQ(calls, 2);
}

// The object may go first (a widget destroyed under a window that still holds its connections):
// letting the connection go afterwards touches nothing of it.
TEST(SignalConnection, OutlivesItsObject) {
    int calls = 0;
    SignalConnection connection;
    {
        auto action = make_action();
        connection = connect_signal(action.get(), "activate", &count_activation, &calls);
        SignalConnection moved = std::move(connection);
        connection = std::move(moved);
    }
    connection.disconnect();
    connection = SignalConnection();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace quor::platform::gtk
