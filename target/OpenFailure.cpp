#include "OpenFailure.h"

#include "Failure.h"
#include "FbError.h"

#include <QDir>

namespace {
// Codes of the client's status vector.
constexpr intptr_t kIscIoError = 335544344;         // isc_io_error: an operation on the database file failed
constexpr intptr_t kIscIoOpenError = 335544734;     // isc_io_open_err: ... and it was the open
constexpr intptr_t kIscUnavailable = 335544375;     // isc_unavailable: no server or engine for a local path
constexpr intptr_t kIscLogin = 335544472;           // isc_login: user name or password refused
constexpr intptr_t kIscNetworkError = 335544721;    // isc_network_error: the server cannot be reached
constexpr intptr_t kIscNetConnectError = 335544722; // isc_net_connect_err

QString sentence(const std::exception& e) {
    if (const auto* load = dynamic_cast<const fb::LoadError*>(&e)) {
        const QString library = QDir::toNativeSeparators(load->library());
        switch (load->problem()) {
        case fb::LoadError::Problem::Missing:
            return QString::fromUtf8(
                       "A biblioteca cliente do Firebird 3 (\"%1\") não foi encontrada. O programa traz "
                       "a sua (fbclient.dll, na pasta do programa); se o ClientLibrary do "
                       "mudabase.ini indica outra, confira o caminho.")
                .arg(library);
        case fb::LoadError::Problem::WrongArchitecture:
            return QString::fromUtf8(
                       "A biblioteca cliente do Firebird \"%1\" é de 32 bits; o programa precisa da de "
                       "64 bits (a fbclient.dll que vem na pasta do programa, ou a de uma instalação "
                       "de 64 bits do Firebird 3).")
                .arg(library);
        case fb::LoadError::Problem::NotAClient:
            return QString::fromUtf8(
                       "\"%1\" não é a biblioteca cliente do Firebird 3: confira o ClientLibrary do "
                       "mudabase.ini.")
                .arg(library);
        case fb::LoadError::Problem::Other:
            return QString::fromUtf8("A biblioteca cliente do Firebird \"%1\" não pôde ser carregada.")
                .arg(library);
        }
    }
    const auto* fbError = dynamic_cast<const fb::Error*>(&e);
    if (!fbError)
        return {};
    if (fbError->hasIscCode(kIscLogin))
        return QString::fromUtf8(
            "O servidor Firebird recusou o usuário ou a senha: confira User_Name e Password "
            "no mudabase.ini.");
    if (fbError->hasIscCode(kIscNetworkError) || fbError->hasIscCode(kIscNetConnectError))
        return QString::fromUtf8(
            "O servidor Firebird não respondeu: confira o nome do servidor no caminho do banco "
            "de dados e se o Firebird está em execução nele.");
    if (fbError->hasIscCode(kIscIoOpenError) || fbError->hasIscCode(kIscIoError))
        return QString::fromUtf8(
            "O arquivo do banco de dados não foi encontrado ou não pôde ser aberto: confira o "
            "caminho (num servidor, o caminho é o do disco do servidor).");
    if (fbError->hasIscCode(kIscUnavailable))
        return QString::fromUtf8("Nenhum servidor Firebird atende este caminho local: informe o banco como "
                                 "servidor:caminho, ou instale o servidor Firebird 3 neste computador.");
    return {};
}
} // namespace

QString openFailureDetails(const std::exception& e) {
    const QString reason = QString::fromUtf8("Detalhe técnico: ") + failureText(e);
    const QString s = sentence(e);
    return s.isEmpty() ? reason : s + QLatin1Char('\n') + reason;
}
