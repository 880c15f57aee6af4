$input v_texcoord0, v_color0

#include <bgfx_shader.sh>

SAMPLER2D(s_overlay, 0);

void main()
{
	gl_FragColor = texture2D(s_overlay, v_texcoord0) * v_color0;
}
