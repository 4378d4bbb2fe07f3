// The partner connector client against a local fake partner, through the real transport.
// connector_records.h needs the complete JSON type.
#include <nlohmann/json.hpp>

#include "business_logic/platform_and_web_services/partner/connector_api.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/json.h"
#include "platform_fixture.h"
#include "support/coro_test.h"
#include "support/local_http_server.h"
#include "vornalis_core/platform_interface/platform_error.h"

#include <QHash>
#include <nlohmann/json.hpp>

namespace vornalis::test {
namespace {

// A partner under "/partner": each route answers the response scripted for it, and checks the
// credentials of the account it knows ("user-1" / "pw").
class ConnectorApiTest : public LinuxPlatformTest {
protected:
    // The handler looks the route up in the scripted responses at each request, so a test can
    // replace a response between two calls without setting the handler again.
    void SetUp() override
    {
        LinuxPlatformTest::SetUp();
        server.setHandler([this](const HttpRequest& request) {
            // Drops the nine characters of "/partner/": "/partner/connect" gives "connect". A
            // shorter path gives an empty route, and the prefix check on the next line then turns
            // it away.
            const QByteArray route = request.path.mid(QByteArray("/partner/").size());
            if (!request.path.startsWith("/partner/") || !scripted.contains(route)) {
                // A route the test has not scripted answers 404, so a call to a wrong address
                // shows up as a failure instead of getting another route's response.
                return HttpResponse::text(404, "no such route");
            }
            return scripted.value(route);
        });
    }
    // Ends without a slash; tests that want one add it themselves.
    QString base() const { return server.url("/partner"); }
    // Needs at least one earlier request, and a body that is valid JSON.
    Json lastBody() const { return json::parse(server.requests().last().body); }
    // One email field, built from the same JSON shape that the request bodies are expected to
    // contain.
    QList<SharedFieldStructure> fields() const
    {
        return {SharedFieldStructure::fromMap(
            json::parse(QByteArray(R"({"type":"email","key":"mail","value":{"address":"a@b.c"}})")))};
    }

    LocalHttpServer server;
    // Keyed by the route without its "/partner/" prefix. A response stays until it is overwritten,
    // so it can serve several calls.
    QHash<QByteArray, HttpResponse> scripted;
};

// Spaces around the base address are trimmed and at most one final slash is dropped, so the two
// usual ways to write a base address give the same route.
TEST_F(ConnectorApiTest, RouteAddressesIgnoreOneFinalSlash)
{
    EXPECT_EQ(ConnectorApi::routeUrl(QStringLiteral(" https://p.example/api/ "), QStringLiteral("connect")),
              QUrl(QStringLiteral("https://p.example/api/connect")));
    EXPECT_EQ(ConnectorApi::routeUrl(QStringLiteral("https://p.example/api"), QStringLiteral("connect")),
              QUrl(QStringLiteral("https://p.example/api/connect")));
    // With two final slashes one is left: "api//" becomes "api/", and adding "/connect" gives
    // "api//connect".
    EXPECT_EQ(ConnectorApi::routeUrl(QStringLiteral("https://p.example/api//"), QStringLiteral("connect")),
              QUrl(QStringLiteral("https://p.example/api//connect")));
}

TEST_F(ConnectorApiTest, ConnectSendsTheCredentialsInTheBodyAndReadsTheResult)
{
    scripted["connect"] =
        HttpResponse::json(200, R"({"connectionToken":"tok","redirectionUri":"https://p.example/w"})");
    // The extra final slash must not reach the request, which is checked below to go to
    // "/partner/connect".
    const auto result = await(ConnectorApi::connect(base() + QStringLiteral("/"), QStringLiteral("user-1"),
                                                    QStringLiteral("pw"), std::nullopt));
    EXPECT_EQ(result.connectionToken, QStringLiteral("tok"));
    EXPECT_EQ(result.redirectionUri, QStringLiteral("https://p.example/w"));
    const HttpRequest& sent = server.requests().last();
    EXPECT_EQ(sent.target, "/partner/connect");
    // Compared as text, which fixes the order of the keys and shows that a missing button id is
    // sent as null, not left out.
    EXPECT_EQ(sent.bodyText(), QStringLiteral(R"({"userId":"user-1","password":"pw","buttonId":null})"));

    // The response scripted above is still in place, so only the button id differs from the first
    // call.
    await(ConnectorApi::connect(base(), QStringLiteral("user-1"), QStringLiteral("pw"), QStringLiteral("b7")));
    EXPECT_EQ(lastBody()["buttonId"], "b7");
}

// Separates three kinds of failure: a refusal by the partner, a successful status with an
// incomplete body, and a server error. Each has its own exception type.
TEST_F(ConnectorApiTest, ConnectRefusalsAreFailures)
{
    for (const int status : {400, 401, 403, 404, 422}) {
        SCOPED_TRACE(status);
        // Even with a readable body, a refusal must not pass for a connection.
        scripted["connect"] = HttpResponse::json(status, R"({"connectionToken":"tok","redirectionUri":"https://x"})");
        try {
            await(ConnectorApi::connect(base(), QStringLiteral("user-1"), QStringLiteral("bad"), std::nullopt));
            ADD_FAILURE() << "no exception";
        } catch (const ConnectorAccountConnectionRefusedException& e) {
            // The exception keeps the HTTP status, so a caller can tell a 401 from a 404.
            EXPECT_EQ(e.statusCode(), status);
        }
    }
    // The redirectionUri is left out: a 200 with half a result must fail instead of returning an
    // empty address.
    scripted["connect"] = HttpResponse::json(200, R"({"connectionToken":"tok"})");
    EXPECT_THROW(await(ConnectorApi::connect(base(), QStringLiteral("u"), QStringLiteral("p"), std::nullopt)),
                 JsonTypeError);
    // A 5xx is the server's failure, not a refusal of the credentials, so it must not raise the
    // exception tested in the loop.
    scripted["connect"] = HttpResponse::text(502, "bad gateway");
    EXPECT_THROW(await(ConnectorApi::connect(base(), QStringLiteral("u"), QStringLiteral("p"), std::nullopt)),
                 ServerInternalErrorException);
}

TEST_F(ConnectorApiTest, ExportAccount)
{
    scripted["export-account"] =
        HttpResponse::json(200, R"({"userId":"user-9","userData":[{"type":"firstname","key":"fn","value":"Ann"}]})");
    const auto account =
        await(ConnectorApi::exportAccountWithToken(base(), QStringLiteral("tok"), QStringLiteral("new")));
    EXPECT_EQ(account.userId, QStringLiteral("user-9"));
    ASSERT_EQ(account.userData.size(), 1);
    EXPECT_EQ(account.userData.first().key, QStringLiteral("fn"));
    EXPECT_EQ(server.requests().last().bodyText(), QStringLiteral(R"({"connectionToken":"tok","newPassword":"new"})"));

    // Scripts a response and returns the message of the PlatformError it causes. A call that
    // succeeds gives "no failure", which then shows in the failed comparison; an exception of
    // another type leaves the lambda and fails the test.
    const auto failureOf = [&](HttpResponse response) -> QString {
        scripted["export-account"] = std::move(response);
        try {
            await(ConnectorApi::exportAccountWithToken(base(), QStringLiteral("tok"), QStringLiteral("new")));
        } catch (const PlatformError& e) {
            return e.message();
        }
        return QStringLiteral("no failure");
    };
    // A 200 with an empty body has no account to read, so the status alone is not enough.
    EXPECT_EQ(failureOf(HttpResponse::json(200, "")), QStringLiteral("No content"));
    EXPECT_EQ(failureOf(HttpResponse::json(404, R"({"userId":"x"})")), QStringLiteral("404"));
    // A status other than 200 fails here even when it is a 2xx, and the message is the status
    // number itself.
    EXPECT_EQ(failureOf(HttpResponse::json(201, R"({"userId":"x"})")), QStringLiteral("201"));
}

TEST_F(ConnectorApiTest, ButtonConfigEncodesTheButtonId)
{
    scripted["button-config"] = HttpResponse::json(
        200, R"({"fields":[{"type":"email","key":"mail","mandatory":true}],"generalConfigVersion":"3"})");
    const ButtonConfig config = await(ConnectorApi::getConnectorButtonConfig(base(), QStringLiteral("b1")));
    ASSERT_EQ(config.fields.size(), 1);
    EXPECT_EQ(config.fields.first().type, RequestableField::email);
    EXPECT_EQ(config.generalConfigVersion, QStringLiteral("3"));
    EXPECT_EQ(server.requests().last().method, "GET");
    // A plain id appears unchanged, as the only parameter of a GET request.
    EXPECT_EQ(server.requests().last().target, "/partner/button-config?buttonId=b1");

    // A button id from a deep link cannot add parameters nor change the path.
    await(ConnectorApi::getConnectorButtonConfig(base(), QStringLiteral("b1&admin=1#x/../y é")));
    // The id holds characters with a meaning in an address: a bare "&" would start another
    // parameter, and a bare "#" would start a fragment, which is not sent to the server.
    const HttpRequest& sent = server.requests().last();
    EXPECT_EQ(sent.path, "/partner/button-config");
    // Decoding the parameter must give back the whole id, including the space and the accented
    // letter, so nothing was cut or encoded twice.
    EXPECT_EQ(sent.queryValue(QStringLiteral("buttonId")), QStringLiteral("b1&admin=1#x/../y é"));
    // Looks at the query as it was sent, before decoding, where the "&" of the id must be in its
    // encoded form.
    EXPECT_FALSE(sent.query.contains("&admin"));
}

TEST_F(ConnectorApiTest, CreateAccount)
{
    scripted["create-account"] = HttpResponse::json(200, R"({"userId":"user-2"})");
    EXPECT_EQ(await(ConnectorApi::createAccount(base(), QStringLiteral("pw"), fields())), QStringLiteral("user-2"));
    // Compared as text, so the order of the keys and the nested shape of the field value are both
    // fixed.
    EXPECT_EQ(
        server.requests().last().bodyText(),
        QStringLiteral(R"({"password":"pw","data":[{"type":"email","key":"mail","value":{"address":"a@b.c"}}]})"));

    // For this route a 403 carries a text for the user, which must reach the caller as the message
    // of the exception.
    scripted["create-account"] = HttpResponse::json(403, R"({"message":"closed to new users"})");
    try {
        await(ConnectorApi::createAccount(base(), QStringLiteral("pw"), fields()));
        ADD_FAILURE() << "no exception";
    } catch (const ConnectorForbiddenException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("closed to new users"));
    }
    // A 403 whose body is not JSON fails with the decoding failure.
    scripted["create-account"] = HttpResponse::text(403, "Forbidden");
    EXPECT_THROW(await(ConnectorApi::createAccount(base(), QStringLiteral("pw"), fields())), JsonParseError);
}

TEST_F(ConnectorApiTest, UpdateDataChecksTheStatus)
{
    // An update has nothing to return, so an empty body is accepted with a 200; the 204 below
    // shows that an empty object is accepted too.
    scripted["update-data"] = HttpResponse::json(200, "");
    EXPECT_NO_THROW(await(ConnectorApi::updateData(base(), QStringLiteral("user-1"), QStringLiteral("pw"), fields())));
    // Checks which key comes first in the body. This relies on Json keeping the keys in the order
    // of the text; a type that sorts them would put keys with an earlier first letter ahead.
    EXPECT_EQ(lastBody().begin().key(), "userId");
    scripted["update-data"] = HttpResponse::json(204, "{}");
    EXPECT_NO_THROW(await(ConnectorApi::updateData(base(), QStringLiteral("user-1"), QStringLiteral("pw"), fields())));

    // A message in the body means a refusal even with status 200, so the status cannot be the only
    // thing checked.
    scripted["update-data"] = HttpResponse::json(200, R"({"message":"x"})");
    EXPECT_THROW(await(ConnectorApi::updateData(base(), QStringLiteral("user-1"), QStringLiteral("pw"), fields())),
                 ConnectorForbiddenException);
    // A refusal without a message is still a failure.
    for (const int status : {400, 401, 404}) {
        SCOPED_TRACE(status);
        // With no message to pass on, the failure is the general UnexpectedApiResult and not
        // ConnectorForbiddenException.
        scripted["update-data"] = HttpResponse::json(status, "");
        EXPECT_THROW(await(ConnectorApi::updateData(base(), QStringLiteral("user-1"), QStringLiteral("pw"), fields())),
                     UnexpectedApiResult);
    }
}

TEST_F(ConnectorApiTest, DeleteAccountAndData)
{
    const struct {
        QByteArray reply;
        DeletionStatus status;
    } statuses[] = {{R"({"deletionStatus":"DONE"})", DeletionStatus::done},
                    {R"({"deletionStatus":"PENDING"})", DeletionStatus::pending},
                    {R"({"deletionStatus":"DENIED"})", DeletionStatus::denied},
                    {R"({"deletionStatus":"CANCELED"})", DeletionStatus::canceled}};
    // Each round overwrites the response, so every status text is read through a complete request.
    for (const auto& c : statuses) {
        scripted["delete-account-and-data"] = HttpResponse::json(200, c.reply);
        EXPECT_EQ(await(ConnectorApi::deleteAccountAndData(base(), QStringLiteral("user-1"), QStringLiteral("pw"))),
                  c.status);
    }
    EXPECT_EQ(server.requests().last().bodyText(), QStringLiteral(R"({"userId":"user-1","password":"pw"})"));

    // A 401 has deleted nothing: it must not read as done.
    scripted["delete-account-and-data"] = HttpResponse::json(401, "");
    EXPECT_THROW(await(ConnectorApi::deleteAccountAndData(base(), QStringLiteral("user-1"), QStringLiteral("pw"))),
                 UnexpectedApiResult);
    // The status texts are matched with their case: "done" is not "DONE" and must raise instead of
    // being taken for a finished deletion. The type of the exception is left open.
    scripted["delete-account-and-data"] = HttpResponse::json(200, R"({"deletionStatus":"done"})");
    EXPECT_ANY_THROW(await(ConnectorApi::deleteAccountAndData(base(), QStringLiteral("user-1"), QStringLiteral("pw"))));
}

// Calls two routes that take the password, then searches every recorded request and log line. The
// password is an unusual word, so a match cannot come from other text.
TEST_F(ConnectorApiTest, CredentialsNeverTravelInTheAddress)
{
    scripted["connect"] = HttpResponse::json(200, R"({"connectionToken":"t","redirectionUri":"https://x"})");
    scripted["delete-account-and-data"] = HttpResponse::json(200, R"({"deletionStatus":"DONE"})");
    await(ConnectorApi::connect(base(), QStringLiteral("user-1"), QStringLiteral("s3cret"), std::nullopt));
    await(ConnectorApi::deleteAccountAndData(base(), QStringLiteral("user-1"), QStringLiteral("s3cret")));
    for (const HttpRequest& request : server.requests()) {
        // The target includes the query, so this covers the path and the parameters together.
        EXPECT_FALSE(request.target.contains("s3cret"));
        EXPECT_FALSE(request.body.contains("appVersion"));
    }
    // Log lines are checked too, since logging a request with its body would expose the password
    // just as an address would.
    for (const QString& line : reporter->logs) {
        EXPECT_FALSE(line.contains(QStringLiteral("s3cret")));
    }
}

} // namespace
} // namespace vornalis::test
