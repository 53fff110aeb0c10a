#pragma once
// Event sources of the mail client's object model. A handler connects a
// function to an event and keeps the returned Connection: the handler stays
// connected for as long as the Connection lives (or until disconnect()).
// Raising calls the handlers connected at that moment, in connection order;
// a handler may connect, disconnect or raise other events while it runs.
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace outlook {

class Connection {
public:
    Connection() = default;
    explicit Connection(std::function<void()> disconnect) : m_disconnect(std::move(disconnect)) {}
    Connection(Connection&& other) noexcept : m_disconnect(std::move(other.m_disconnect)) { other.m_disconnect = {}; }
    Connection& operator=(Connection&& other) noexcept
    {
        if (this != &other) {
            disconnect();
            m_disconnect = std::move(other.m_disconnect);
            other.m_disconnect = {};
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    void disconnect()
    {
        if (m_disconnect) {
            auto fn = std::move(m_disconnect);
            m_disconnect = {};
            fn();
        }
    }
    bool connected() const { return static_cast<bool>(m_disconnect); }

private:
    std::function<void()> m_disconnect;
};

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Connection connect(Handler handler)
    {
        const int id = ++m_state->nextId;
        m_state->handlers.push_back({id, std::make_shared<Handler>(std::move(handler))});
        std::weak_ptr<State> weak = m_state;
        return Connection([weak, id] {
            if (auto s = weak.lock())
                std::erase_if(s->handlers, [id](const Slot& slot) { return slot.id == id; });
        });
    }

    void raise(Args... args) const
    {
        const auto snapshot = m_state->handlers;  // handlers may change while one runs
        for (const Slot& slot : snapshot) {
            const bool stillConnected = std::any_of(m_state->handlers.begin(), m_state->handlers.end(),
                                                    [&](const Slot& s) { return s.id == slot.id; });
            if (stillConnected)
                (*slot.fn)(args...);
        }
    }

    int handlerCount() const { return static_cast<int>(m_state->handlers.size()); }

private:
    struct Slot {
        int id;
        std::shared_ptr<Handler> fn;
    };
    struct State {
        int nextId = 0;
        std::vector<Slot> handlers;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace outlook
