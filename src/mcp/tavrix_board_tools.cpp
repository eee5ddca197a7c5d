/*
 * Offers an agent tools for changing a board: moving, resizing, rewording, raising and tinting
 * cards, and linking cards with connections. Each tool pairs an input schema with a coroutine that
 * reads its arguments, awaits one change on the shared repository and answers with a short
 * sentence. Tools that change a single card first load it, so an unknown card id ends the call
 * before anything is written. Tools that work on connections hand their ids straight to the
 * repository. The keys named in a schema and the keys its coroutine reads must stay the same.
 */
#include "mcp/tavrix_board_tools.h"

#include "data/app_database.h"
#include "data/tables.h"
#include "mcp/tool_args.h"
#include "mcp/tool_replies.h"
#include "models/board/board_kinds.h"
#include "models/board/board_rules.h"
#include "state/repository/task_repository_moodboard.h"

namespace tavrin::mcp {

namespace {

using Repo = std::shared_ptr<state::TaskRepository>;

// Turns the "itemId" argument into the stored row, or throws, which also ends the handler awaiting
// it before its write. The arguments come by reference and are not copied, so the caller must keep
// them alive until this finishes; the handlers do so by holding their own copy and awaiting at
// once.
Task<data::BoardItem> requireItem(Repo repo, const Json& args)
{
    const QString id = requiredString(args, "itemId");
    auto item = co_await repo->database()->getBoardItem(id);
    if (!item)
        throw RpcInvalidParams(QStringLiteral("No board card with id ") + quoted(id) +
                               QStringLiteral(". Use get_board to find one."));
    // The row is moved out of the local optional, which is not used again.
    co_return std::move(*item);
}

// The low 32 bits of the integer, as the row stores a colour.
std::optional<quint32> optionalColor(const Json& args)
{
    // Tests whether a value is there, not whether it is nonzero, so a colour of 0 stays a colour
    // and only a missing one becomes nullopt.
    const auto value = optionalColorValue(args);
    // The cast wraps modulo 2^32, so a negative integer keeps its bit pattern: -16777216 becomes
    // 4278190080, which is 0xFF000000.
    return value ? std::optional(quint32(*value)) : std::nullopt;
}

// Like every handler here, it takes the repository pointer and the arguments by value: the
// coroutine frame then owns both, and they outlast each suspension.
Task<QString> moveItem(Repo repo, Json args)
{
    const data::BoardItem item = co_await requireItem(repo, args);
    // Both coordinates are read before the write, so an exception from either leaves the card
    // where it was.
    const double x = requiredDouble(args, "x");
    const double y = requiredDouble(args, "y");
    co_await repo->moveBoardItem(item.id, models::CanvasPoint{x, y});
    co_return QStringLiteral("Moved the card to (") + roundedText(x) + QStringLiteral(", ") + roundedText(y) +
        QStringLiteral(").");
}

Task<QString> resizeItem(Repo repo, Json args)
{
    const data::BoardItem item = co_await requireItem(repo, args);
    const double width = requiredDouble(args, "width");
    const double height = requiredDouble(args, "height");
    // The kind comes from the stored row, not from the caller, so the size is always judged
    // against what the card really is.
    co_await repo->resizeBoardItem(item.id, models::BoardSize{width, height}, models::BoardItemKindX::parse(item.kind));
    co_return QStringLiteral("Resized the card to ") + roundedText(width) + QStringLiteral("\u00d7") +
        roundedText(height) + QStringLiteral(".");
}

Task<QString> setItemText(Repo repo, Json args)
{
    const data::BoardItem item = co_await requireItem(repo, args);
    // The two fields stay optional all the way to the repository, which keeps "not passed" apart
    // from a given text. With only a label of "Plan", content goes on as nullopt and label as
    // "Plan".
    const auto content = optionalString(args, "content");
    const auto label = optionalString(args, "label");
    // The schema requires only the card id, so the rule that at least one field must be present is
    // enforced here. It runs after the lookup, so a call with an unknown id and no fields reports
    // the id.
    if (!content && !label)
        throw RpcInvalidParams(QStringLiteral("Pass ") + quoted(QStringLiteral("content")) + QStringLiteral(" and/or ") +
                               quoted(QStringLiteral("label")) + QStringLiteral(" \u2014 nothing to change."));
    co_await repo->setBoardItemText(item.id, content, label);
    co_return QStringLiteral("Updated the card.");
}

Task<QString> bringToFront(Repo repo, Json args)
{
    const data::BoardItem item = co_await requireItem(repo, args);
    co_await repo->bringBoardItemToFront(item.id);
    co_return QStringLiteral("Brought the card to the front.");
}

// Leaving the colour out is a request to clear it, unlike setItemText, where a missing field means
// no change. The same optional picks the wording of the reply.
Task<QString> setItemColor(Repo repo, Json args)
{
    const data::BoardItem item = co_await requireItem(repo, args);
    const auto color = optionalColor(args);
    co_await repo->setBoardItemColor(item.id, color);
    co_return color ? QStringLiteral("Recoloured the card.") : QStringLiteral("Cleared the card's colour.");
}

// Neither card is loaded first; the repository decides whether the pair can be joined and returns
// an empty result when it refuses. A missing label is passed on as an empty string.
Task<QString> connectItems(Repo repo, Json args)
{
    const QString from = requiredString(args, "fromId");
    const QString to = requiredString(args, "toId");
    const QString label = optionalString(args, "label").value_or(QString());
    const auto connection = co_await repo->connectBoardItems(from, to, label);
    if (!connection)
        throw RpcInvalidParams(QStringLiteral("Could not connect those cards \u2014 check the ids are different and "
                                              "not already roped together."));
    // The new connection's id goes into the reply so that the caller can label, recolour or delete
    // it without fetching the board again.
    co_return QStringLiteral("Connected the cards [") + connection->id + QStringLiteral("].");
}

Task<QString> setConnectionLabel(Repo repo, Json args)
{
    const QString id = requiredString(args, "connectionId");
    // An empty label is a valid value here, meaning clear, hence the extra argument that the id
    // above does without.
    const QString label = requiredString(args, "label", true);
    co_await repo->setConnectionLabel(id, label);
    co_return label.trimmed().isEmpty() ? QStringLiteral("Cleared the connection's label.")
                                        : QStringLiteral("Labelled the connection.");
}

// Follows the same rule as setItemColor: no colour argument means clear.
Task<QString> setConnectionColor(Repo repo, Json args)
{
    const QString id = requiredString(args, "connectionId");
    const auto color = optionalColor(args);
    co_await repo->setConnectionColor(id, color);
    co_return color ? QStringLiteral("Recoloured the connection.") : QStringLiteral("Cleared the connection's colour.");
}

Task<QString> deleteConnection(Repo repo, Json args)
{
    const QString id = requiredString(args, "connectionId");
    co_await repo->deleteBoardConnection(id);
    co_return QStringLiteral("Removed the connection.");
}

Json itemIdProperty()
{
    return schemaProperty("string", QStringLiteral("The card id, from get_board."));
}

Json connectionIdProperty()
{
    return schemaProperty("string", QStringLiteral("The connection id, from get_board."));
}

// Shared by the card and connection colour tools. Both leave "color" out of their required keys,
// since omitting it is how a colour is cleared.
Json colorProperty()
{
    return schemaProperty("integer", QStringLiteral("ARGB colour as one integer. Omit to clear back to the default."));
}

} // namespace

std::vector<McpTool> buildTavrixBoardTools(std::shared_ptr<state::TaskRepository> repo)
{
    // Captures the repository by reference, which is fine while the lambda is used only within
    // this function. The pointer is passed on without being moved, because every later tool needs
    // it too.
    const auto tool = [&repo](const char* name, const char* description, Json schema, ToolBody body) {
        return toolOf(repo, name, description, std::move(schema), body);
    };
    const auto number = [](const char* description) { return schemaProperty("number", QString::fromUtf8(description)); };
    std::vector<McpTool> tools;
    // The last list names the required keys; it matches the arguments that moveItem reads as
    // required.
    tools.push_back(tool("move_board_item", "Move a board card to a new position. Use get_board first to find its id.",
                         inputSchema({{"itemId", itemIdProperty()},
                                      {"x", number("New horizontal position, in board units.")},
                                      {"y", number("New vertical position, in board units.")}},
                                     {"itemId", "x", "y"}),
                         &moveItem));
    tools.push_back(tool("resize_board_item",
                         "Resize a board card. Clamped to a sensible minimum for its kind, so it can't be shrunk to "
                         "nothing.",
                         inputSchema({{"itemId", itemIdProperty()},
                                      {"width", number("New width, in board units.")},
                                      {"height", number("New height, in board units.")}},
                                     {"itemId", "width", "height"}),
                         &resizeItem));
    // Requires only the card id, because a plain list of required keys cannot say "content or
    // label"; setItemText checks that itself.
    tools.push_back(tool("set_board_item_text",
                         "Change a card's content or label \u2014 a note's text, a link's URL, or a card's title. Only "
                         "the fields passed are touched.",
                         inputSchema({{"itemId", itemIdProperty()},
                                      {"content", schemaProperty("string", QStringLiteral("The card's main text, URL, "
                                                                                          "or reference."))},
                                      {"label", schemaProperty("string", QStringLiteral("The card's title."))}},
                                     {"itemId"}),
                         &setItemText));
    tools.push_back(tool("bring_board_item_to_front", "Raise a board card above every other card it overlaps.",
                         inputSchema({{"itemId", itemIdProperty()}}, {"itemId"}), &bringToFront));
    tools.push_back(tool("set_board_item_color", "Set or clear a board card's tint.",
                         inputSchema({{"itemId", itemIdProperty()}, {"color", colorProperty()}}, {"itemId"}),
                         &setItemColor));
    tools.push_back(tool("connect_board_items",
                         "Rope two board cards together, optionally labelled. Refused if they're already connected, "
                         "or if it's the same card twice.",
                         inputSchema({{"fromId", schemaProperty("string", QStringLiteral("The first card id, from "
                                                                                         "get_board."))},
                                      {"toId", schemaProperty("string", QStringLiteral("The second card id, from "
                                                                                       "get_board."))},
                                      {"label", schemaProperty("string", QStringLiteral("Optional label on the "
                                                                                        "connection."))}},
                                     {"fromId", "toId"}),
                         &connectItems));
    // The label is required even though it may be empty, so clearing it has to be explicit,
    // whereas a colour is cleared by omission.
    tools.push_back(tool("set_board_connection_label", "Set the label on a connection between two board cards.",
                         inputSchema({{"connectionId", connectionIdProperty()},
                                      {"label", schemaProperty("string", QStringLiteral("The new label. Empty clears "
                                                                                        "it."))}},
                                     {"connectionId", "label"}),
                         &setConnectionLabel));
    tools.push_back(tool("set_board_connection_color", "Set or clear the colour of a connection between two board cards.",
                         inputSchema({{"connectionId", connectionIdProperty()}, {"color", colorProperty()}},
                                     {"connectionId"}),
                         &setConnectionColor));
    tools.push_back(tool("delete_board_connection",
                         "Remove a connection between two board cards, leaving both cards themselves untouched.",
                         inputSchema({{"connectionId", connectionIdProperty()}}, {"connectionId"}), &deleteConnection));
    return tools;
}

} // namespace tavrin::mcp
