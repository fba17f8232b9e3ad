/*
 * Builds the Portuguese table of interface text and hands out one shared, read-only copy of it.
 * Control reaches the table through a single accessor: its first call fills the function's static
 * object, and later calls return a reference to that same object. Whole sentences sit directly in
 * the table, while the nested formats group holds fragments meant to surround a value known only
 * at run time. Nothing is read from disk or looked up by key, so a field that does not exist in
 * the struct is a compile error. The only state is the constant table, which no code here changes
 * after it is built.
 */
#include "text/Strings.h"

using namespace Qt::Literals::StringLiterals;

namespace vantle {

// Returns a reference to one object that lives until static destruction at program exit, so a
// caller may keep the reference instead of copying the table, but must not use it from code that
// runs after that destruction. Because the reference is to const, text cannot be edited through
// it; a different wording means a different table. Choosing another language therefore means
// calling that language's accessor and using the new reference: one already held keeps pointing at
// the Portuguese text, and strings already copied into widgets do not change by themselves.
const Strings &Strings::portuguese()
{
    // The local static is initialised once, on the first call, and the language makes concurrent
    // first calls wait for it. Designated initialisers must follow the declaration order in
    // Strings, so move a field in both places. A field left out still compiles unless it lacks a
    // default, and then shows no text. Adjacent literals join before the _s suffix applies, so
    // each piece needs its own space at the break: "a cada pergunta e pode desenhar nela. " keeps
    // one before "Clique". Formats pairs hold text before and after a value: "O Vantle ", then
    // 2.0, then " está disponível."; {} means nothing follows the value.
    static const Strings table{
        .levelBeginner = u"Iniciante"_s,
        .levelIntermediate = u"Intermediário"_s,
        .levelAdvanced = u"Avançado"_s,
        .levelBeginnerHelp = u"O nubo aponta linhas e faz perguntas. Você escreve o código."_s,
        .levelIntermediateHelp = u"O nubo também deixa dicas ao lado das linhas."_s,
        .levelAdvancedHelp = u"O nubo é direto sobre o que está errado e como corrigir."_s,

        .statusStarting = u"INICIANDO"_s,
        .statusNoKeys = u"SEM CHAVE"_s,
        .statusReady = u"PRONTO"_s,
        .statusListening = u"OUVINDO"_s,
        .statusThinking = u"PENSANDO"_s,
        .statusSpeaking = u"FALANDO"_s,
        .statusLive = u"EM CONVERSA"_s,
        .statusError = u"ERRO"_s,

        .captionStarting = u"iniciando…"_s,
        .captionNeedsKeys = u"adicione sua chave da OpenAI nas configurações"_s,
        .captionIdle = u"Ctrl+Alt+Espaço para conversar"_s,
        .captionListening = u"ouvindo…"_s,
        .captionLooking = u"olhando seu código…"_s,
        .captionSpeaking = u"falando"_s,
        .captionGoAhead = u"pode falar"_s,

        .talkHelp = u"Conversar com o nubo (Ctrl+Alt+Espaço)"_s,
        .endHelp = u"Encerrar a conversa (Ctrl+Alt+Espaço)"_s,
        .talkLabel = u"Conversar com o nubo"_s,
        .endLabel = u"Encerrar a conversa"_s,
        .settings = u"Configurações"_s,
        .miniMode = u"Modo mini"_s,
        .fullPanel = u"Abrir o painel completo"_s,

        .readoutEditor = u"EDITOR"_s,
        .readoutProject = u"PROJETO"_s,
        .readoutScreen = u"TELA"_s,
        .editorOnHelp = u"Extensão conectada: o nubo lê o arquivo aberto."_s,
        .editorOffHelp = u"Editor não conectado. Clique para instalar a extensão."_s,
        .projectOnHelp = u"O nubo pode ler os arquivos do projeto."_s,
        .projectOffHelp = u"O nubo só vê o arquivo aberto. Clique para permitir a leitura do projeto."_s,
        .screenOnHelp = u"O nubo recebe uma captura da tela a cada pergunta e pode desenhar nela. "
                        u"Clique para desligar."_s,
        .screenOffHelp = u"O nubo não vê sua tela. Clique para compartilhar."_s,
        .signalOn = u"ligado"_s,
        .signalAttention = u"precisa de atenção"_s,
        .signalOff = u"desligado"_s,
        .miniEditorOff = u"Editor não conectado. Abra o painel completo para instalar a extensão."_s,
        .miniProjectOff = u"O nubo só vê o arquivo aberto. Abra o painel completo para permitir."_s,

        .noExtension = u"Sem a extensão do editor, o nubo só vê sua tela: ele não consegue ler código "
                       u"nem abrir arquivos."_s,
        .installExtension = u"Instalar extensão"_s,
        .installing = u"Instalando…"_s,
        .projectLocked = u"O nubo só vê o arquivo aberto. Com sua permissão, ele pode olhar o projeto "
                         u"(somente leitura)."_s,
        .allowProject = u"Permitir ler o projeto"_s,

        .speakerYou = u"você"_s,
        .speakerNubo = u"nubo"_s,
        .emptyTranscript = u"Experimente: “por que esta função não retorna nada?”, “abra o arquivo de "
                           u"rotas” ou “que erro é esse no terminal?”"_s,
        .composerPlaceholder = u"Pergunte ao nubo…"_s,
        .proposedChange = u"MUDANÇA PROPOSTA"_s,
        .viewDiff = u"Ver diferenças"_s,
        .ignore = u"Ignorar"_s,
        .apply = u"Aplicar"_s,

        .settingsLanguage = u"IDIOMA"_s,
        .settingsLanguageNote = u"Usado nesta interface e na conversa: o que o nubo ouve, fala e "
                                u"escreve."_s,
        .settingsTranscript = u"TRANSCRIÇÃO"_s,
        .settingsTranscriptToggle = u"Salvar as conversas neste computador"_s,
        .settingsKeys = u"CHAVE DE API"_s,
        .settingsKeysKeychain = u"Guardada no chaveiro do seu desktop e entregue só ao backend local "
                                u"do nubo."_s,
        .settingsKeysFile = u"Guardada em um arquivo privado do seu usuário (api-keys.json, modo 600) "
                            u"e entregue só ao backend local do nubo."_s,
        .openAIKeyTitle = u"OpenAI: o tutor e a voz ao vivo"_s,
        .keySavedPlaceholder = u"•••••••• salva. Cole outra para trocar"_s,
        .close = u"Fechar"_s,
        .save = u"Salvar"_s,

        .menuTogglePanel = u"Mostrar / ocultar painel"_s,
        .menuTalk = u"Conversar com o nubo (Ctrl+Alt+Espaço)"_s,
        .menuKeys = u"Chave de API…"_s,
        .menuQuit = u"Sair"_s,
        .menuCheckUpdates = u"Verificar atualizações…"_s,

        .updateTitle = u"Atualização de software"_s,
        .updateUpToDate = u"O Vantle está atualizado."_s,
        .updateDownload = u"Baixar"_s,
        .updateCheckFailed = u"Não foi possível verificar atualizações."_s,

        .miniStarting = u"Iniciando…"_s,
        .miniNeedsKeys = u"Falta a chave da OpenAI. Abra o painel completo."_s,
        .miniIdle = u"Pronto. Clique ou aperte Ctrl+Alt+Espaço para conversar."_s,
        .miniLive = u"Em conversa. Clique ou aperte Ctrl+Alt+Espaço para encerrar."_s,

        .tokenFailed = u"Não consegui criar o token local do nubo."_s,
        .portBusy = u"A porta 7338 está em uso, então seu editor não consegue se conectar. Feche a "
                    u"outra cópia do Vantle."_s,
        .saveKeysFailed = u"Não consegui salvar a chave."_s,
        .backendMissing = u"Backend não encontrado. Reinstale o Vantle ou defina VANTLE_BACKEND com o "
                          u"caminho do nubo-backend."_s,
        .backendStartFailed = u"Não consegui iniciar o backend do nubo."_s,
        .backendNotRunning = u"O backend do nubo não está rodando."_s,
        .sessionFailed = u"Não consegui abrir uma sessão com o nubo."_s,
        .conversationEndedForChange = u"A conversa foi encerrada para aplicar a mudança. Aperte o "
                                      u"microfone para continuar."_s,
        .secretsFile = u"Há um arquivo de segredos aberto: nem o código nem a tela foram enviados "
                       u"neste turno."_s,
        .screenCaptureFailed = u"Não consegui capturar a tela, então o nubo respondeu sem ela. "
                               u"Verifique se as configurações de privacidade do seu desktop permitem "
                               u"capturar a tela e abra o Vantle de novo."_s,
        .editNotApplied = u"A mudança não foi aplicada: o arquivo mudou ou o editor não respondeu."_s,
        .extensionRunFailed = u"Não consegui rodar o editor para instalar a extensão."_s,
        .extensionRefused = u"O editor recusou a instalação da extensão."_s,
        .micDenied = u"Sem acesso ao microfone. Permita nas configurações de privacidade ou de som do "
                     u"seu desktop."_s,
        .badVoiceCredentials = u"O backend devolveu credenciais de voz inválidas."_s,
        .noEchoCancellation = u"Este dispositivo de áudio não tem cancelamento de eco. Use fones de "
                              u"ouvido para o nubo não ouvir a si mesmo."_s,
        .callDropped = u"A conversa de voz caiu. Verifique a chave da OpenAI e a conexão."_s,
        .fallbackNeedsApp = u"A voz no dispositivo precisa dos arquivos de reconhecimento de fala do "
                            u"Vantle (o pacote pocketsphinx-en-us). Por enquanto, você pode digitar."_s,
        .fallbackDenied = u"Sem acesso ao microfone ou ao reconhecimento de fala. Permita o microfone "
                          u"nas configurações de privacidade ou de som do seu desktop."_s,
        .fallbackUnavailable = u"O reconhecimento de fala não está disponível para este idioma agora."_s,

        .errUnreachable = u"Não consegui falar com o backend do nubo."_s,
        .errBadResponse = u"O backend do nubo respondeu algo inesperado."_s,
        .errLookupLoop = u"O nubo não conseguiu terminar de olhar o projeto."_s,
        .errTutorUnavailable = u"O nubo está indisponível agora. Verifique a chave da OpenAI e a "
                               u"conexão."_s,
        .errTutorBusy = u"O nubo está ocupado agora. Tente de novo em instantes."_s,
        .errTutorRefused = u"O nubo não conseguiu responder a esse pedido."_s,
        .errTutorInvalid = u"O nubo deu uma resposta que não deu para usar. Tente de novo."_s,
        .errVoiceUnavailable = u"O serviço de voz está indisponível agora. Verifique a chave da "
                               u"OpenAI."_s,
        .errUnauthorized = u"O backend do nubo recusou o app. Reinicie o Vantle."_s,

        .setupBack = u"Voltar"_s,
        .setupNext = u"Avançar"_s,
        .setupSkip = u"Pular por enquanto"_s,
        .setupFinish = u"Começar"_s,
        .setupOpenSettings = u"Abrir as configurações de som"_s,
        .settingsRunSetup = u"Refazer a configuração inicial"_s,
        .setupWelcomeTitle = u"Boas-vindas ao Vantle"_s,
        .setupWelcomeBody = u"Alguns passos rápidos e você já pode conversar. Primeiro, escolha o idioma em "
                            u"que quer falar com o nubo."_s,
        .setupLevelTitle = u"Quanta ajuda você quer?"_s,
        .setupLevelBody = u"Dá para mudar quando quiser, no topo do painel."_s,
        .setupKeyTitle = u"Conecte sua chave da OpenAI"_s,
        .setupKeyBody = u"O nubo funciona com a OpenAI: uma chave só serve para o tutor que lê seu código e "
                        u"para a voz ao vivo."_s,
        .setupKeyGet = u"Criar uma chave na OpenAI"_s,
        .setupKeyBilling = u"A OpenAI cobra na sua própria conta o que você usar. Você pode definir "
                           u"um limite mensal no painel deles."_s,
        .setupKeyLooksWrong = u"Isso não parece uma chave de API da OpenAI. Ela costuma começar com "
                              u"“sk-”."_s,
        .setupKeyOnlyOpenAI = u"Só funciona uma chave de API da OpenAI. Uma assinatura do ChatGPT "
                              u"Plus ou Pro não é uma chave de API, e chaves do Claude, do Gemini ou "
                              u"de outros provedores não são aceitas."_s,
        .setupKeyIsAnthropic = u"Essa é uma chave do Claude (Anthropic). O Vantle só funciona com uma "
                               u"chave de API da OpenAI."_s,
        .setupMicTitle = u"Deixe o nubo ouvir você"_s,
        .setupMicBody = u"Você conversa com o nubo em voz alta, então ele precisa do microfone. O áudio só é "
                        u"enviado enquanto uma conversa está aberta."_s,
        .setupMicAllow = u"Permitir microfone"_s,
        .setupMicGranted = u"Microfone permitido."_s,
        .setupMicDenied = u"O microfone está bloqueado. Permita nas configurações de privacidade ou "
                          u"de som do seu desktop e verifique se a entrada não está no mudo."_s,
        .setupScreenTitle = u"Mostre sua tela ao nubo (opcional)"_s,
        .setupScreenBody = u"Compartilhando a tela, o nubo vê erros no terminal ou no navegador e aponta "
                           u"para eles. A captura só é feita quando você pergunta algo. Dá para desligar "
                           u"quando quiser."_s,
        .setupScreenAllow = u"Compartilhar minha tela"_s,
        .setupScreenGranted = u"Compartilhamento de tela ligado."_s,
        .setupScreenRestart = u"Se você acabou de mudar as configurações de compartilhamento de tela "
                              u"do seu desktop, abra o Vantle de novo."_s,
        .setupEditorTitle = u"Conecte seu editor"_s,
        .setupEditorBody = u"Funciona com o VS Code e os editores baseados nele, como Cursor, Windsurf e "
                           u"VSCodium. A extensão deixa o nubo ler o arquivo aberto, apontar linhas e abrir "
                           u"arquivos para você. Sem ela, o nubo só vê sua tela."_s,
        .setupEditorConnected = u"Seu editor está conectado."_s,
        .setupEditorWaiting = u"Esperando seu editor… Abra um projeto nele depois de instalar a extensão."_s,
        .setupEditorNoEditor = u"Não encontrei nenhum editor compatível neste computador. Instale o "
                               u"VS Code, o Cursor, o Windsurf ou outro editor baseado no VS Code e "
                               u"volte a este passo pelas configurações."_s,
        .setupDoneTitle = u"Tudo pronto"_s,
        .setupDoneBody = u"Aperte Ctrl+Alt+Espaço em qualquer lugar, ou clique no orbe, e comece a "
                         u"falar. Pergunte “por que isso não funciona?” e o nubo vai olhar."_s,

        .formats =
            {
                .levelAccessibility = {u"Nível: "_s, {}},
                .allowProjectNamed = {u"Permitir ler “"_s, u"”"_s},
                .filesNotFound = {u"Não encontrei no projeto: "_s, u"."_s},
                .extensionInstalled = {u"Extensão instalada no "_s,
                                       u". Se o editor não conectar em alguns segundos, rode “Developer: "
                                       u"Reload Window” nele."_s},
                .extensionInstalledAnd = u"e"_s,
                .audioUnavailable = {u"Não consegui abrir o microfone ("_s, u")."_s},
                .voicePrefix = {u"Voz: "_s, {}},
                .updateAvailable = {u"O Vantle "_s, u" está disponível."_s},
                .noExtensionManual = {u"Sem a extensão do editor, o nubo só vê sua tela. Coloque o "
                                      u"vantle.vsix em "_s,
                                      u" para o Vantle instalá-la, ou rode “Extensions: Install from "
                                      u"VSIX...” no seu editor e escolha o arquivo."_s},
                .settingsTranscriptNote = {u"Só o texto falado, em "_s, u". Nunca código nem capturas de tela."_s},
                .extensionNoEditor = {u"Nenhum editor compatível foi encontrado: VS Code, Cursor, Windsurf, "
                                      u"VSCodium ou outro editor baseado no VS Code. Para instalar a extensão "
                                      u"manualmente, rode “Extensions: Install from VSIX...” no seu editor e "
                                      u"escolha o vantle.vsix em "_s,
                                      u"."_s},
                .backendNoResponse = {u"O backend do nubo não respondeu. Veja o backend.log em "_s, u"."_s},
                .setupStepBefore = u"PASSO "_s,
                .setupStepOf = u" DE "_s,
            },
    };
    // Several sentences above repeat facts as plain text, so nothing ties them to the code that
    // defines them: port 7338, VANTLE_BACKEND, api-keys.json with mode 600, backend.log,
    // vantle.vsix and the pocketsphinx-en-us package. The shortcut Ctrl+Alt+Espaço is likewise
    // written out in seven fields, from captionIdle to setupDoneBody. When one of these changes,
    // edit every mention here and in the other language tables. Fragments also differ in spacing:
    // setupStepBefore and setupStepOf carry their own spaces, so 2 and 5 give "PASSO 2 DE 5",
    // whereas extensionInstalledAnd is a bare "e" and needs spaces from whoever joins it.
    return table;
}

} // namespace vantle
