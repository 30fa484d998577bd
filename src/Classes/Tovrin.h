#pragma once
// Tovrin: the game view. Nine cells in three rows; sprites appear every 181 frames, a touch that
// moves over or lifts from one scores 20 and sends it spinning away or toward the viewer. The view
// draws with OpenGL ES 1.1 into its layer's renderbuffer.

#include <GLES/gl.h>

#include <memory>

#include "core/RunLoop.h"
#include "gl/GLContext.h"
#include "shell/app/Touch.h"
#include "shell/app/View.h"

namespace texture2d {
class Texture2D;
}
using texture2d::Texture2D;

namespace platform {
class Coder;
}

// Spin progress and direction of each cell, shared by every view of the class.
extern GLfloat spriteEventCount[9];
extern GLfloat spriteEventDir[9];
// The sprite quad, its texture coordinates, and the centre of each cell (x at 2k, y at 2k + 1).
extern const GLfloat spriteVertices[8];
extern const GLshort spriteTexcoords[8];
extern const GLfloat spriteLocation[18];

class Tovrin : public platform::View {
public:
    // The program makes its views from the interface file.
    static std::shared_ptr<Tovrin> initWithCoder(platform::Coder& coder);
    // The board alone, for running its rules where there is no GL: no context, framebuffer,
    // textures or scene are made, so the view is never shown, laid out or drawn (drawView needs
    // the context), while the board, its touches, scores and log lines work as in a drawn view.
    static std::shared_ptr<Tovrin> initWithoutContext(platform::Rect frame);
    ~Tovrin() override;  // the teardown

    std::unique_ptr<platform::Layer> layerClass() const override;

    // Rendering surface
    void layoutSubviews() override;
    bool createFramebuffer();
    void destroyFramebuffer();

    // Frame timer
    void startAnimation();
    void stopAnimation();
    void setAnimationTimer(platform::Timer* newTimer);
    void setAnimationInterval(platform::TimeInterval interval);
    platform::TimeInterval animationInterval() const { return animationInterval_; }
    platform::Timer* animationTimer() const { return animationTimer_; }

    // Scene
    void setupView();
    void setViewFrustum();

    // One frame: the board steps once, then the whole picture is drawn and presented.
    void drawView();

    // Touches
    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;

    // Board
    void stepGame();
    void hitSpriteAtPoint(platform::Point point);
    int scores() const { return scores_; }
    void setScores(int scores) { scores_ = scores; }
    // The state of cell k (0 idle, 1 shown, 2 spinning).
    int cellState(int k) const { return showStatus_[0][k / 3][k % 3]; }
    int frameCounter() const { return gameCount_; }

    std::shared_ptr<platform::GLContext> context() const { return context_; }
    void setContext(std::shared_ptr<platform::GLContext> context) { context_ = std::move(context); }

    GLint pixelWidth() const { return backingWidth_; }
    GLint pixelHeight() const { return backingHeight_; }
    GLuint framebuffer() const { return viewFramebuffer_; }
    GLuint renderbuffer() const { return viewRenderbuffer_; }
    GLuint depthbuffer() const { return depthRenderbuffer_; }
    const GLuint* spriteTextures() const { return spriteTexture_; }
    const Texture2D* background() const { return bg_.get(); }

private:
    Tovrin() = default;  // a view without a context would crash on its first frame
    void spawnSprites();
    void advanceSpins();

    // The fields in the order the game has always declared them, each with the game's name and
    // our trailing underscore; accessors take the plain names.
    GLint backingWidth_ = 0;
    GLint backingHeight_ = 0;
    std::shared_ptr<platform::GLContext> context_;
    GLuint viewRenderbuffer_ = 0;
    GLuint viewFramebuffer_ = 0;
    GLuint depthRenderbuffer_ = 0;
    GLuint spriteTexture_[3] = {0, 0, 0};
    platform::Timer* animationTimer_ = nullptr;  // not owned: the run loop keeps it
    platform::TimeInterval animationInterval_ = 0;
    int gameCount_ = 0;
    int showStatus_[3][3][3] = {};
    int scores_ = 0;
    std::shared_ptr<Texture2D> bg_;
};
