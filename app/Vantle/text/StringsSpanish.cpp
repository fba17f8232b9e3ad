/*
 * Supplies the Spanish wording for the same Strings struct that the Portuguese table fills, so the
 * interface can change language by reading a different object with identical fields. The accessor
 * creates its table on the first call and returns a reference to it each time, independently of
 * the other language: asking for Spanish neither builds nor alters the Portuguese one. Complete
 * messages are stored ready to show, and the formats group stores the pieces that go around
 * run-time values such as a version, a path or a list of files. Word order is handled by where
 * each text is split, not by placeholders inside it.
 */
#include "text/Strings.h"

using namespace Qt::Literals::StringLiterals;

namespace vantle {

// Takes no argument and consults no setting, so picking the language is entirely the caller's
// decision. There is also no fallback to another table: a field left without text here stays that
// way and is not replaced by its Portuguese counterpart. Adding a field to Strings therefore means
// adding a translation in this function as well as in the other tables. Repeated calls are cheap
// after the first, since they only check that the static is ready and return its address, which
// makes it reasonable to call this wherever text is needed.
const Strings &Strings::spanish()
{
    // The _s literals yield QString values backed by UTF-16 data compiled into the program, so
    // building the table does not copy the characters to the heap. Accents, "¿" and the bullets in
    // keySavedPlaceholder depend on the compiler reading this source as UTF-8. Quoted phrases use
    // curly marks, which need no escaping; a straight quote would end the literal. Line breaks
    // between pieces may differ from the Portuguese table without effect, because only the joined
    // text matters. Capitals in the status and readout texts are stored as typed, since nothing
    // here converts case, so new entries must be typed in capitals too.
    static const Strings table{
        .levelBeginner = u"Principiante"_s,
        .levelIntermediate = u"Intermedio"_s,
        .levelAdvanced = u"Avanzado"_s,
        .levelBeginnerHelp = u"El nubo señala líneas y hace preguntas. Tú escribes el código."_s,
        .levelIntermediateHelp = u"El nubo también deja pistas junto a las líneas."_s,
        .levelAdvancedHelp = u"El nubo es directo sobre qué está mal y cómo arreglarlo."_s,

        .statusStarting = u"INICIANDO"_s,
        .statusNoKeys = u"SIN CLAVE"_s,
        .statusReady = u"LISTO"_s,
        .statusListening = u"ESCUCHANDO"_s,
        .statusThinking = u"PENSANDO"_s,
        .statusSpeaking = u"HABLANDO"_s,
        .statusLive = u"EN VIVO"_s,
        .statusError = u"ERROR"_s,

        .captionStarting = u"iniciando…"_s,
        .captionNeedsKeys = u"añade tu clave de OpenAI en los ajustes"_s,
        .captionIdle = u"Ctrl+Alt+Espacio para hablar"_s,
        .captionListening = u"escuchando…"_s,
        .captionLooking = u"mirando tu código…"_s,
        .captionSpeaking = u"hablando"_s,
        .captionGoAhead = u"adelante"_s,

        .talkHelp = u"Hablar con el nubo (Ctrl+Alt+Espacio)"_s,
        .endHelp = u"Terminar la conversación (Ctrl+Alt+Espacio)"_s,
        .talkLabel = u"Hablar con el nubo"_s,
        .endLabel = u"Terminar la conversación"_s,
        .settings = u"Ajustes"_s,
        .miniMode = u"Modo mini"_s,
        .fullPanel = u"Abrir el panel completo"_s,

        .readoutEditor = u"EDITOR"_s,
        .readoutProject = u"PROYECTO"_s,
        .readoutScreen = u"PANTALLA"_s,
        .editorOnHelp = u"Extensión conectada: el nubo lee el archivo abierto."_s,
        .editorOffHelp = u"Tu editor no está conectado. Haz clic para instalar la extensión."_s,
        .projectOnHelp = u"El nubo puede leer los archivos del proyecto."_s,
        .projectOffHelp = u"El nubo solo ve el archivo abierto. Haz clic para permitir que lea el "
                          u"proyecto."_s,
        .screenOnHelp = u"El nubo recibe una captura de tu pantalla con cada pregunta y puede dibujar "
                        u"sobre ella. Haz clic para desactivar."_s,
        .screenOffHelp = u"El nubo no ve tu pantalla. Haz clic para compartirla."_s,
        .signalOn = u"activado"_s,
        .signalAttention = u"requiere atención"_s,
        .signalOff = u"desactivado"_s,
        .miniEditorOff = u"Tu editor no está conectado. Abre el panel completo para instalar la "
                         u"extensión."_s,
        .miniProjectOff = u"El nubo solo ve el archivo abierto. Abre el panel completo para permitir "
                          u"más."_s,

        .noExtension = u"Sin la extensión del editor, el nubo solo ve tu pantalla: no puede leer "
                       u"código ni abrir archivos."_s,
        .installExtension = u"Instalar extensión"_s,
        .installing = u"Instalando…"_s,
        .projectLocked = u"El nubo solo ve el archivo abierto. Con tu permiso puede revisar el "
                         u"proyecto (solo lectura)."_s,
        .allowProject = u"Permitir leer el proyecto"_s,

        .speakerYou = u"tú"_s,
        .speakerNubo = u"nubo"_s,
        .emptyTranscript = u"Prueba: “¿por qué esta función no devuelve nada?”, “abre el archivo de "
                           u"rutas” o “¿qué es este error en la terminal?”"_s,
        .composerPlaceholder = u"Pregúntale al nubo…"_s,
        .proposedChange = u"CAMBIO PROPUESTO"_s,
        .viewDiff = u"Ver diferencias"_s,
        .ignore = u"Ignorar"_s,
        .apply = u"Aplicar"_s,

        .settingsLanguage = u"IDIOMA"_s,
        .settingsLanguageNote = u"Se usa para esta interfaz y para la conversación: lo que el nubo "
                                u"oye, dice y escribe."_s,
        .settingsTranscript = u"TRANSCRIPCIÓN"_s,
        .settingsTranscriptToggle = u"Guardar las conversaciones en este ordenador"_s,
        .settingsKeys = u"CLAVE DE API"_s,
        .settingsKeysKeychain = u"Guardada en el llavero de tu escritorio y entregada solo al backend "
                                u"local del nubo."_s,
        .settingsKeysFile = u"Guardada en un archivo privado de tu usuario (api-keys.json, modo 600) "
                            u"y entregada solo al backend local del nubo."_s,
        .openAIKeyTitle = u"OpenAI: el tutor y la voz en vivo"_s,
        .keySavedPlaceholder = u"•••••••• guardada. Pega otra para reemplazarla"_s,
        .close = u"Cerrar"_s,
        .save = u"Guardar"_s,

        .menuTogglePanel = u"Mostrar / ocultar panel"_s,
        .menuTalk = u"Hablar con el nubo (Ctrl+Alt+Espacio)"_s,
        .menuKeys = u"Clave de API…"_s,
        .menuQuit = u"Salir"_s,
        .menuCheckUpdates = u"Buscar actualizaciones…"_s,

        .updateTitle = u"Actualización de software"_s,
        .updateUpToDate = u"Vantle está actualizado."_s,
        .updateDownload = u"Descargar"_s,
        .updateCheckFailed = u"No se pudo buscar actualizaciones."_s,

        .miniStarting = u"Iniciando…"_s,
        .miniNeedsKeys = u"Falta la clave de OpenAI. Abre el panel completo."_s,
        .miniIdle = u"Listo. Haz clic o pulsa Ctrl+Alt+Espacio para hablar."_s,
        .miniLive = u"En conversación. Haz clic o pulsa Ctrl+Alt+Espacio para terminarla."_s,

        .tokenFailed = u"No se pudo crear el token local del nubo."_s,
        .portBusy = u"El puerto 7338 está en uso, así que tu editor no puede conectarse. Cierra la "
                    u"otra copia de Vantle."_s,
        .saveKeysFailed = u"No se pudo guardar la clave."_s,
        .backendMissing = u"No se encontró el backend. Reinstala Vantle o pon en VANTLE_BACKEND la "
                          u"ruta de nubo-backend."_s,
        .backendStartFailed = u"No se pudo iniciar el backend del nubo."_s,
        .backendNotRunning = u"El backend del nubo no está en marcha."_s,
        .sessionFailed = u"No se pudo abrir una sesión con el nubo."_s,
        .conversationEndedForChange = u"La conversación terminó para aplicar el cambio. Pulsa el "
                                      u"micrófono para continuar."_s,
        .secretsFile = u"Hay un archivo de secretos abierto: en este turno no se envió ni el código "
                       u"ni la pantalla."_s,
        .screenCaptureFailed = u"No se pudo capturar la pantalla, así que el nubo respondió sin ella. "
                               u"Comprueba que los ajustes de privacidad de tu escritorio permiten "
                               u"capturar la pantalla y vuelve a abrir Vantle."_s,
        .editNotApplied = u"El cambio no se aplicó: el archivo cambió o el editor no respondió."_s,
        .extensionRunFailed = u"No se pudo ejecutar tu editor para instalar la extensión."_s,
        .extensionRefused = u"Tu editor rechazó la instalación de la extensión."_s,
        .micDenied = u"Sin acceso al micrófono. Permítelo en los ajustes de privacidad o de sonido de "
                     u"tu escritorio."_s,
        .badVoiceCredentials = u"El backend devolvió credenciales de voz no válidas."_s,
        .noEchoCancellation = u"Este dispositivo de audio no tiene cancelación de eco. Usa "
                              u"auriculares para que el nubo no se oiga a sí mismo."_s,
        .callDropped = u"La conversación de voz se cortó. Revisa la clave de OpenAI y tu conexión."_s,
        .fallbackNeedsApp = u"La voz en el dispositivo necesita los archivos de reconocimiento de voz "
                            u"de Vantle (el paquete pocketsphinx-en-us). De momento puedes escribir."_s,
        .fallbackDenied = u"Sin acceso al micrófono o al reconocimiento de voz. Permite el micrófono "
                          u"en los ajustes de privacidad o de sonido de tu escritorio."_s,
        .fallbackUnavailable = u"El reconocimiento de voz no está disponible para este idioma ahora "
                               u"mismo."_s,

        .errUnreachable = u"No se pudo contactar con el backend del nubo."_s,
        .errBadResponse = u"El backend del nubo respondió algo inesperado."_s,
        .errLookupLoop = u"El nubo no pudo terminar de revisar el proyecto."_s,
        .errTutorUnavailable = u"El nubo no está disponible ahora. Revisa la clave de OpenAI y tu "
                               u"conexión."_s,
        .errTutorBusy = u"El nubo está ocupado ahora. Inténtalo de nuevo en un momento."_s,
        .errTutorRefused = u"El nubo no pudo responder a esa petición."_s,
        .errTutorInvalid = u"El nubo dio una respuesta inservible. Inténtalo de nuevo."_s,
        .errVoiceUnavailable = u"El servicio de voz no está disponible ahora. Revisa la clave de "
                               u"OpenAI."_s,
        .errUnauthorized = u"El backend del nubo rechazó la app. Reinicia Vantle."_s,

        .setupBack = u"Atrás"_s,
        .setupNext = u"Siguiente"_s,
        .setupSkip = u"Saltar por ahora"_s,
        .setupFinish = u"Empezar"_s,
        .setupOpenSettings = u"Abrir los ajustes de sonido"_s,
        .settingsRunSetup = u"Repetir la configuración inicial"_s,
        .setupWelcomeTitle = u"Te damos la bienvenida a Vantle"_s,
        .setupWelcomeBody = u"Unos pasos rápidos y ya puedes hablar. Primero, elige el idioma en que quieres "
                            u"hablar con el nubo."_s,
        .setupLevelTitle = u"¿Cuánta ayuda quieres?"_s,
        .setupLevelBody = u"Puedes cambiarlo cuando quieras desde la parte de arriba del panel."_s,
        .setupKeyTitle = u"Conecta tu clave de OpenAI"_s,
        .setupKeyBody = u"El nubo funciona con OpenAI: una sola clave sirve para el tutor que lee tu "
                        u"código y para la voz en vivo."_s,
        .setupKeyGet = u"Crear una clave en OpenAI"_s,
        .setupKeyBilling = u"OpenAI cobra en tu propia cuenta lo que uses. Puedes fijar un límite "
                           u"mensual en su panel."_s,
        .setupKeyLooksWrong = u"Eso no parece una clave de API de OpenAI. Suele empezar por “sk-”."_s,
        .setupKeyOnlyOpenAI = u"Solo sirve una clave de API de OpenAI. Una suscripción a ChatGPT Plus "
                              u"o Pro no es una clave de API, y no se aceptan claves de Claude, "
                              u"Gemini ni de otros proveedores."_s,
        .setupKeyIsAnthropic = u"Esa es una clave de Claude (Anthropic). Vantle solo funciona con una "
                               u"clave de API de OpenAI."_s,
        .setupMicTitle = u"Deja que el nubo te oiga"_s,
        .setupMicBody = u"Hablas con el nubo en voz alta, así que necesita el micrófono. El audio "
                        u"solo se envía mientras hay una conversación abierta."_s,
        .setupMicAllow = u"Permitir el micrófono"_s,
        .setupMicGranted = u"Micrófono permitido."_s,
        .setupMicDenied = u"El micrófono está bloqueado. Permítelo en los ajustes de privacidad o de "
                          u"sonido de tu escritorio y comprueba que la entrada no esté silenciada."_s,
        .setupScreenTitle = u"Muéstrale tu pantalla al nubo (opcional)"_s,
        .setupScreenBody = u"Si compartes la pantalla, el nubo puede ver errores en la terminal o el "
                           u"navegador y señalarlos. Solo se toma una captura cuando preguntas algo. Puedes "
                           u"desactivarlo cuando quieras."_s,
        .setupScreenAllow = u"Compartir mi pantalla"_s,
        .setupScreenGranted = u"Compartir pantalla está activado."_s,
        .setupScreenRestart = u"Si acabas de cambiar los ajustes de compartir pantalla de tu "
                              u"escritorio, vuelve a abrir Vantle."_s,
        .setupEditorTitle = u"Conecta tu editor"_s,
        .setupEditorBody = u"Funciona con VS Code y los editores basados en él, como Cursor, Windsurf y "
                           u"VSCodium. La extensión permite que el nubo lea el archivo abierto, señale "
                           u"líneas y abra archivos por ti. Sin ella, el nubo solo ve tu pantalla."_s,
        .setupEditorConnected = u"Tu editor está conectado."_s,
        .setupEditorWaiting = u"Esperando a tu editor… Abre un proyecto en él cuando la extensión "
                              u"esté instalada."_s,
        .setupEditorNoEditor = u"No se encontró ningún editor compatible en este ordenador. Instala "
                               u"VS Code, Cursor, Windsurf u otro editor basado en VS Code y vuelve a "
                               u"este paso desde los ajustes."_s,
        .setupDoneTitle = u"Todo listo"_s,
        .setupDoneBody = u"Pulsa Ctrl+Alt+Espacio en cualquier lugar, o haz clic en el orbe, y "
                         u"empieza a hablar. Pregunta “¿por qué no funciona esto?” y el nubo "
                         u"mirará."_s,

        .formats =
            {
                .levelAccessibility = {u"Nivel: "_s, {}},
                .allowProjectNamed = {u"Permitir leer “"_s, u"”"_s},
                .filesNotFound = {u"No se encontró en el proyecto: "_s, u"."_s},
                .extensionInstalled = {u"Extensión instalada en "_s,
                                       u". Si el editor no se conecta en unos segundos, ejecuta “Developer: "
                                       u"Reload Window” en él."_s},
                .extensionInstalledAnd = u"y"_s,
                .audioUnavailable = {u"No se pudo abrir el micrófono ("_s, u")."_s},
                .voicePrefix = {u"Voz: "_s, {}},
                .updateAvailable = {u"Vantle "_s, u" está disponible."_s},
                .noExtensionManual = {u"Sin la extensión del editor, el nubo solo ve tu pantalla. Pon "
                                      u"vantle.vsix en "_s,
                                      u" para que Vantle pueda instalarla, o ejecuta “Extensions: Install "
                                      u"from VSIX...” en tu editor y elige el archivo."_s},
                .settingsTranscriptNote = {u"Solo el texto hablado, en "_s,
                                           u". Nunca código ni capturas de pantalla."_s},
                .extensionNoEditor = {u"No se encontró ningún editor compatible: VS Code, Cursor, Windsurf, "
                                      u"VSCodium u otro editor basado en VS Code. Para instalar la extensión "
                                      u"a mano, ejecuta “Extensions: Install from VSIX...” en tu editor y "
                                      u"elige vantle.vsix en "_s,
                                      u"."_s},
                .backendNoResponse = {u"El backend del nubo no respondió. Mira backend.log en "_s, u"."_s},
                .setupStepBefore = u"PASO "_s,
                .setupStepOf = u" DE "_s,
            },
    };
    // When editing the formats pairs, check the sentence with a value in place, because neither
    // half reads correctly alone. For allowProjectNamed, a project called demo gives "Permitir
    // leer “demo”": the opening mark ends the first part and the closing mark is the whole second
    // part, so both must stay. For filesNotFound, the value a.ts gives "No se encontró en el
    // proyecto: a.ts.", with the final full stop coming from the second part; a value that brings
    // its own would double it. In voicePrefix the trailing space after "Voz:" is what separates
    // the label from the value, so it must not be trimmed.
    return table;
}

} // namespace vantle
