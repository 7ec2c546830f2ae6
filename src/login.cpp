#include "login.h"

#include "environmentmodel.h"
#include "oxusersession.h"
#include "oxusersettings.h"
#include "oxvelconfig.h"

#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

const QStringList Login::ENVIRONMENT_SUFFIXES = OxvelConfig::envSuffixes();

namespace {

const QString sessionGroup = QStringLiteral("Session");
const QString uiGroup = QStringLiteral("UI");

OXUserSettings *settings()
{
    return OXUserSettings::GetInstance();
}

} // namespace

Login::Login(QObject *parent)
    : QObject(parent)
    , clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize available = screen->availableSize();
        setWindowWidth(int(available.width() * 0.35));
        setWindowHeight(int(available.height() * 0.65));
    }

    OXUserSession *session = OXUserSession::GetInstance();
    connect(session, &OXUserSession::tokenReceived, this, [this] {
        qDebug() << "Login.tokenReceived";
        setIsLoading(false);
        emit signInCompleted();
    });
    // Choosing another environment gives up the sign-in under way.
    connect(session, &OXUserSession::signInCancelled, this, [this] {
        qDebug() << "Login.signInCancelled";
        setIsLoading(false);
    });
    connect(session, &OXUserSession::onAuthError, this, [this](const QString &error) {
        qWarning() << "Auth error:" << error;
        setIsLoading(false);
        setErrorMessage(error);
    });

    isQAMode = settings()->boolFromGroup(uiGroup, QStringLiteral("isQAMode"), false);
    reloadEnvironments();
}

Login::~Login() = default;

QString Login::copyright() const
{
    return QString::fromUtf8(OxvelConfig::kCopyright);
}

void Login::setClock(std::function<qint64()> newClock)
{
    clock = std::move(newClock);
}

void Login::setIsLoading(bool t_isLoading)
{
    if (isLoading == t_isLoading)
        return;
    isLoading = t_isLoading;
    emit isLoadingChanged(isLoading);
}

void Login::setErrorMessage(QString t_errorMessage)
{
    if (!t_errorMessage.isEmpty())
        qWarning() << "Login error message:" << t_errorMessage;
    if (errorMessage == t_errorMessage)
        return;
    errorMessage = t_errorMessage;
    emit errorMessageChanged(errorMessage);
}

void Login::setCustomEnvError(const QString &text)
{
    customEnvError = text;
    emit customEnvErrorChanged(customEnvError);
}

void Login::setWindowWidth(int width)
{
    windowWidth = width;
    emit windowWidthChanged();
}

void Login::setWindowHeight(int height)
{
    windowHeight = height;
    emit windowHeightChanged();
}

void Login::setEnvModel(EnvironmentModel *model)
{
    // The box lets go of the old model when it sees the new one.
    if (envModel && envModel != model)
        envModel->deleteLater();
    envModel = model;
    emit envModelChanged();
}

void Login::setSelectedEnvIndex(int index)
{
    selectedEnvIndex = index;
    emit selectedEnvIndexChanged();
}

void Login::setIsQAMode(bool value)
{
    isQAMode = value;
    emit isQAModeChanged(value);
    reloadEnvironments();
    settings()->putValueInGroup(uiGroup, QStringLiteral("isQAMode"), value);
    qDebug() << "Saved QA mode" << value;
}

void Login::signIn()
{
    qDebug() << "Start sign in request";
    setErrorMessage(QStringLiteral(""));
    setIsLoading(true);
    OXUserSession::GetInstance()->requestToken();
}

void Login::reloadEnvironments()
{
    if (isQAMode) {
        customEnvironments.clear();
        const QStringList stored = settings()->stringListFromGroup(sessionGroup, QStringLiteral("customEnv"));
        for (const QString &host : stored) {
            // An entry that is not a bare host under a suffix (written by hand or by an older
            // check) would send the sign-in and the bearer token elsewhere.
            if (customHost(host) == host)
                customEnvironments.append(host);
            else if (!host.isEmpty())
                qWarning() << "Ignored stored custom environment" << host;
        }
    }
    rebuildEnvironments();
}

void Login::rebuildEnvironments()
{
    auto *model = new EnvironmentModel(this);
    if (isQAMode) {
        for (const QVariant &entry : qAsConst(customEnvironments))
            model->addData({entry.toString(), entry.toString(), false});
    }
    // The box must name the environment Sign In will use.
    OXUserSession *session = OXUserSession::GetInstance();
    const QString environment = session->getEnvironment();
    int row = rowOf(*model, environment);
    if (row < 0 && (environment.isEmpty() || (!isQAMode && isCustomEnvironment(environment)))) {
        // Custom environments are offered in QA mode only.
        const EnvRowItem first = model->atIndex(0);
        qDebug() << "Selected environment" << environment << "is not offered, selected" << first.url;
        session->setEnvironment(first.url, first.isProd);
        storeSelectedEnvironment(first.isProd);
        row = 0;
    } else if (row < 0) {
        // Restored from the settings but of no row (the local demo service, a hand-edited
        // file): shown as it is, since it is what the session uses.
        qDebug() << "Selected environment" << environment << "shown as a row of its own";
        model->addData({environment, environment, session->isProduction()});
        row = model->rowCount() - 1;
    }
    if (isQAMode)
        model->addData({tr("Add custom"), QString(), false});
    // The box reads the selection when it sees the new list.
    selectedEnvIndex = row;
    setEnvModel(model);
    setSelectedEnvIndex(row);
}

int Login::rowOf(const EnvironmentModel &model, const QString &environment)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.atIndex(row).url.compare(environment, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

bool Login::isCustomEnvironment(const QString &environment) const
{
    for (const QVariant &entry : customEnvironments) {
        if (entry.toString().compare(environment, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void Login::storeSelectedEnvironment(bool isProd)
{
    settings()->putValueInGroup(sessionGroup, QStringLiteral("selectedEnv"),
                                OXUserSession::GetInstance()->getEnvironment());
    settings()->putValueInGroup(sessionGroup, QStringLiteral("selectedEnvIsProd"), isProd);
}

void Login::environmentSelected(int t_index)
{
    if (isQAMode && t_index == envModel->rowCount() - 1) {
        qDebug() << "Add custom environment clicked";
        emit addCustomEnvSelected();
        return;
    }
    if (t_index == selectedEnvIndex)
        return;
    // An index outside the list (a box without a current row) must not wipe the stored
    // environment, which every later start would restore.
    if (t_index < 0 || t_index >= envModel->rowCount()) {
        qWarning() << "Ignored environment index out of range:" << t_index;
        return;
    }
    selectedEnvIndex = t_index;
    const EnvRowItem row = envModel->atIndex(t_index);
    OXUserSession *session = OXUserSession::GetInstance();
    session->setEnvironment(row.url, row.isProd);
    qDebug() << "Session environment selected" << session->getEnvironment();
    storeSelectedEnvironment(row.isProd);
}

QString Login::customHost(const QString &text)
{
    QString host = text;
    if (host.startsWith(QLatin1String("http://")))
        host = host.mid(7);
    else if (host.startsWith(QLatin1String("https://")))
        host = host.mid(8);
    // Labels of letters, digits and inner hyphens: no path, query, fragment, user or port
    // can hide a different host in front of the suffix.
    static const QRegularExpression hostName(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    if (host.size() > 253 || !hostName.match(host).hasMatch())
        return {};
    for (const QString &suffix : ENVIRONMENT_SUFFIXES) {
        if (host.endsWith(suffix) && host.size() > suffix.size())
            return host;
    }
    return {};
}

void Login::customEnvironmentAdded(QString t_newEnv)
{
    setCustomEnvError(QString());
    const QString host = customHost(t_newEnv);
    if (host.isEmpty()) {
        qDebug() << "Entered incorrect environment" << t_newEnv;
        setCustomEnvError(tr("Please enter correct domain path"));
        return;
    }
    for (int row = 0; row < envModel->rowCount() - 1; ++row) {
        if (envModel->atIndex(row).url.compare(host, Qt::CaseInsensitive) == 0) {
            qDebug() << "Entered duplicate environment" << host;
            setCustomEnvError(tr("Environment with this path already exists"));
            return;
        }
    }
    if (customEnvironments.size() >= MAX_CUSTOM_ENVIRONMENTS)
        customEnvironments.removeFirst();
    customEnvironments.append(host);
    QStringList hosts;
    for (const QVariant &entry : qAsConst(customEnvironments))
        hosts.append(entry.toString());
    settings()->putValueInGroup(sessionGroup, QStringLiteral("customEnv"), hosts);
    qDebug() << "Added new environment" << host;

    // The new list selects the session's environment: the new host, the row before the last.
    OXUserSession::GetInstance()->setEnvironment(host, false);
    storeSelectedEnvironment(false);
    rebuildEnvironments();
}

void Login::qaModeClicked()
{
    // Milliseconds kept in 32 bits; the unsigned difference stays right across a wrap.
    const auto nowMs = quint32(quint64(clock()));
    const quint32 difference = nowMs - lastQaClickTime;
    qDebug() << difference;
    if (qaClickCount == 0 || difference <= QA_CLICK_INTERVAL_MS)
        ++qaClickCount;
    if (qaClickCount >= QA_CLICKS) {
        setIsQAMode(!isQAMode);
        qaClickCount = 0;
        qDebug() << "QA mode switched";
    }
    lastQaClickTime = nowMs;
}
