#include "OpenFailure.h"

#include "Failure.h"
#include "FbError.h"

#include <QDir>

#include <iterator>

namespace {
// Codes of the client's status vector.
constexpr intptr_t kIscIoError = 335544344;         // isc_io_error: an operation on the database file failed
constexpr intptr_t kIscIoOpenError = 335544734;     // isc_io_open_err: ... and it was the open
constexpr intptr_t kIscUnavailable = 335544375;     // isc_unavailable: no server or engine for a local path
constexpr intptr_t kIscLogin = 335544472;           // isc_login: user name or password refused
constexpr intptr_t kIscNetworkError = 335544721;    // isc_network_error: the server cannot be reached
constexpr intptr_t kIscNetConnectError = 335544722; // isc_net_connect_err

// What to check when the client library does not load, by the loader's problem; %1 is the library.
struct LoadCause {
    fb::LoadError::Problem problem;
    const char* sentence;
};
const LoadCause kLoadCauses[] = {
    {fb::LoadError::Problem::Missing,
     "A biblioteca cliente do Firebird 3 (\"%1\") não foi encontrada. O programa traz a sua (fbclient.dll, "
     "na "
     "pasta do programa); se o ClientLibrary do mudabase.ini indica outra, confira o caminho."},
    {fb::LoadError::Problem::WrongArchitecture,
     "A biblioteca cliente do Firebird \"%1\" é de 32 bits; o programa precisa da de 64 bits (a fbclient.dll "
     "que vem na pasta do programa, ou a de uma instalação de 64 bits do Firebird 3)."},
    {fb::LoadError::Problem::NotAClient,
     "\"%1\" não é a biblioteca cliente do Firebird 3: confira o ClientLibrary do mudabase.ini."},
    {fb::LoadError::Problem::Other, "A biblioteca cliente do Firebird \"%1\" não pôde ser carregada."},
};

// What to check when the database refuses the attachment, by the codes the client names (the first cause
// any of whose codes is in the status vector).
struct AttachCause {
    intptr_t codes[2]; // 0: none
    const char* sentence;
};
const AttachCause kAttachCauses[] = {
    {{kIscLogin, 0},
     "O servidor Firebird recusou o usuário ou a senha: confira User_Name e Password no mudabase.ini."},
    {{kIscNetworkError, kIscNetConnectError},
     "O servidor Firebird não respondeu: confira o nome do servidor no caminho do banco de dados e se o "
     "Firebird está em execução nele."},
    {{kIscIoOpenError, kIscIoError},
     "O arquivo do banco de dados não foi encontrado ou não pôde ser aberto: confira o caminho (num "
     "servidor, "
     "o caminho é o do disco do servidor)."},
    {{kIscUnavailable, 0},
     "Nenhum servidor Firebird atende este caminho local: informe o banco como servidor:caminho, ou instale "
     "o "
     "servidor Firebird 3 neste computador."},
};

QString sentence(const std::exception& e) {
    if (const auto* load = dynamic_cast<const fb::LoadError*>(&e)) {
        for (const LoadCause& c : kLoadCauses)
            if (c.problem == load->problem())
                return QString::fromUtf8(c.sentence).arg(QDir::toNativeSeparators(load->library()));
        return {};
    }
    const auto* fbError = dynamic_cast<const fb::Error*>(&e);
    if (!fbError)
        return {};
    for (const AttachCause& c : kAttachCauses)
        for (const intptr_t code : c.codes)
            if (code != 0 && fbError->hasIscCode(code))
                return QString::fromUtf8(c.sentence);
    return {};
}
} // namespace

QString openFailureDetails(const std::exception& e) {
    const QString reason = QString::fromUtf8("Detalhe técnico: ") + failureText(e);
    const QString s = sentence(e);
    return s.isEmpty() ? reason : s + QLatin1Char('\n') + reason;
}
